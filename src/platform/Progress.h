#pragma once
// Progress of a long pass: the screen shows a progress dialog, a test records the steps.
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

class Progress
{
public:
    virtual ~Progress() = default;
    // Number of steps the pass will take (0 when unknown) and what it is doing.
    virtual void start(int total, const QString &label) = 0;
    virtual void step(int done) = 0;
    virtual bool wasCanceled() const = 0;
    virtual void finish() = 0;
};

// A progress dialog that appears when a pass takes longer than a moment; Cancel stops the pass.
class DialogProgress : public Progress
{
public:
    explicit DialogProgress(QWidget *owner);
    ~DialogProgress() override;
    void start(int total, const QString &label) override;
    void step(int done) override;
    bool wasCanceled() const override;
    void finish() override;

private:
    QWidget *m_owner;
    std::unique_ptr<QProgressDialog> m_dialog;
};
