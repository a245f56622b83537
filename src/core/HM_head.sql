-- The local settings file as the installer ships it: table head, no row.
CREATE TABLE "Head" (
  "meisyou" VARChar(100), "daihyou" VARChar(20), "PostNo" VARChar(15), "jyusyo" VARChar(100),
  "tel" VARChar(15), "PM1" INTEGER, "PM2" INTEGER, "PM3" INTEGER, "PM4" INTEGER, "PM5" INTEGER,
  "nendo" INTEGER, "PathName1" VARChar(100), "PathName2" VARChar(100), "date1" DateTime,
  "date2" DateTime, "kashisuu" INTEGER, "seito_No1" VARChar(5), "seito_No2" VARChar(5),
  "UserName" VARChar(100), "UserPW" VARChar(100), "HostName" VARChar(100), "portNo" INTEGER,
  "DataBaseName" VARChar(100), "PM8" INTEGER, "PM9" INTEGER, "PM10" INTEGER,
  "PathName3" VARChar(100), "PathName4" VARChar(100));
