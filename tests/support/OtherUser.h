#pragma once
// The scope run as a user whom file permissions hold back, as they hold back a librarian: tests
// run as the superuser, whom no permission bit keeps from a file. The files under the given
// folder become that user's, as a librarian's own folders are. Run by another user already, the
// scope changes nothing.
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <grp.h>
#include <unistd.h>
#include <vector>

class OtherUser
{
public:
    explicit OtherUser(const QString &folder)
    {
        if (::geteuid() != 0)
            return;
        own(folder);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            own(it.next());
        m_groups.resize(size_t(::getgroups(0, nullptr)));
        m_groups.resize(size_t(::getgroups(int(m_groups.size()), m_groups.data())));
        m_switched = ::setgroups(0, nullptr) == 0 && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    ~OtherUser()
    {
        if (!m_switched)
            return;
        (void)::seteuid(0);
        (void)::setegid(0);
        (void)::setgroups(m_groups.size(), m_groups.data());
    }
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    static void own(const QString &path) { (void)::lchown(QFile::encodeName(path).constData(), kNobody, kNobody); }

    std::vector<gid_t> m_groups;
    bool m_switched = false;
};
