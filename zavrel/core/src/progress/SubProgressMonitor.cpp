// SubProgressMonitor.cpp — the share arithmetic of nested progress monitors.
#include <zavrel/core/progress/SubProgressMonitor.h>

#include <zavrel/shared/InstallException.h>

#include <cmath>

// Converts the work units of a nested task into whole units of its parent's budget. The range is
// the share of the parent's work, taken from its remaining work by Create or given to getSubRange;
// setTotal spreads the unreported part of it over the task's own total. worked then adds up an
// exact position and forwards only whole-unit differences, and done hands over whatever is left.
// Until a nonzero total is set, worked moves nothing. Names and cancel calls pass to the parent,
// and SubProgressMonitor itself only delegates here.
class SubProgressMonitor::Impl : public IProgressMonitor, public std::enable_shared_from_this<Impl> {
public:
    // An owned parent (made by Create) is held strongly; a creating monitor (getSubRange) only weakly.
    Impl(std::shared_ptr<IProgressMonitor> ownedParent, std::weak_ptr<IProgressMonitor> parent, int range)
        : ownedParent_(std::move(ownedParent)), parent_(std::move(parent)), range_(range) {}

    // May be called again midway: with a range of 100 and 40 already reported, a new total of 30
    // makes each unit worth 2. After done the range is 0, so a new total moves nothing.
    void beginTask(const std::wstring& name, int totalWork) override {
        setTaskName(name);
        setTotal(totalWork);
    }

    int remainingWork() override {
        // Without a scale (no total yet, a total of 0, after done) no unit of ours moves anything.
        if (scale_ == 0.0) return 0;
        // Measured from the whole units forwarded, so a pending fraction still counts as
        // remaining. The small addend keeps a quotient that rounding left just below a whole
        // number from being cut to the one beneath.
        return static_cast<int>((range_ - consumed_ + 1e-8) / scale_);
    }

    void worked(int units) override {
        position_ += units * scale_;
        // A task that reports more than its total stops at the range. Absolute values are compared
        // because the range is negative when the parent had overrun its own total.
        if (std::fabs(position_) > std::fabs(static_cast<double>(range_))) position_ = range_;
        if ((position_ < 0 && range_ > 0) || (position_ > 0 && range_ < 0)) position_ = -position_;
        // The fraction stays in position_, so rounding never adds up: a range of 10 and a total of
        // 4 give a scale of 2.5, and four calls of worked(1) forward 2, 3, 2 and 3.
        const int newConsumed = static_cast<int>(position_);
        const int delta = newConsumed - consumed_;
        consumed_ = newConsumed;
        if (delta != 0) {
            if (auto parent = parent_.lock()) parent->worked(delta);
        }
    }

    void done() override {
        // The open child goes first, because its done reports its rest through this monitor's
        // worked, which needs the scale and counts that are cleared below.
        if (child_) {
            auto child = std::move(child_);
            child->done();
        }
        if (range_ != consumed_) {
            if (auto parent = parent_.lock()) parent->worked(range_ - consumed_);
        }
        // With everything at zero, a second done or a late worked forwards nothing.
        range_ = 0;
        consumed_ = 0;
        scale_ = 0.0;
        position_ = 0.0;
    }

    // The kept names follow what was forwarded, so only changes reach the parent and a new child
    // inherits the current task name. Empty texts are never forwarded.
    void setTaskName(const std::wstring& name) override {
        if (name.empty() || name == taskName_) return;
        taskName_ = name;
        if (auto parent = parent_.lock()) parent->setTaskName(name);
    }

    void subTask(const std::wstring& name) override {
        if (name.empty() || name == subTaskName_) return;
        subTaskName_ = name;
        if (auto parent = parent_.lock()) parent->subTask(name);
    }

    bool isCanceled() override {
        auto parent = parent_.lock();
        // The cancel state is held by the parent, not here; once the parent is gone the answer is
        // false.
        return parent && parent->isCanceled();
    }
    void setCanceled(bool canceled) override {
        if (auto parent = parent_.lock()) parent->setCanceled(canceled);
    }
    void enableCancel(bool enable) override {
        if (auto parent = parent_.lock()) parent->enableCancel(enable);
    }

    // Only what is still unreported is divided, so units already reported stay reported.
    void setTotal(int totalWork) {
        scale_ = totalWork == 0 ? 0.0 : static_cast<double>(range_ - consumed_) / totalWork;
    }

    // The units are this monitor's own, not its parent's. With a scale of 2.5 here, a child of 2
    // units that completes moves the position by 5.
    std::shared_ptr<SubProgressMonitor> getSubRange(int units) {
        // Only one child is open at a time. Finishing the previous one credits its unused units
        // here, and a caller still holding it can no longer move the progress.
        if (child_) {
            auto previous = std::move(child_);
            previous->done();
        }
        // child_ owns the child, so a strong pointer back would form a cycle and neither would be
        // freed.
        std::weak_ptr<IProgressMonitor> self = std::static_pointer_cast<IProgressMonitor>(shared_from_this());
        auto childImpl = std::make_shared<Impl>(nullptr, std::move(self), units);
        // Gives a scale of 1, so the child can be used without a beginTask of its own.
        childImpl->setTotal(units);
        child_ = std::make_shared<SubProgressMonitor>(childImpl);
        // The child passes the name back to this monitor, which drops it as unchanged, so the
        // parent is not told again.
        child_->setTaskName(taskName_);
        return child_;
    }

private:
    std::shared_ptr<IProgressMonitor> ownedParent_;
    std::weak_ptr<IProgressMonitor> parent_;
    std::shared_ptr<SubProgressMonitor> child_;
    int range_;
    int consumed_ = 0;
    // Parent units per unit of this task.
    double scale_ = 0.0;
    double position_ = 0.0;
    std::wstring taskName_;
    std::wstring subTaskName_;
};

std::shared_ptr<SubProgressMonitor> SubProgressMonitor::Create(std::shared_ptr<IProgressMonitor> parent,
                                                               const std::wstring& taskName, int totalWork) {
    INSTALL_ASSERT_MSG(parent != nullptr, L"SubProgressMonitor::Create needs a parent monitor");
    // Read once: the parent must have begun its task by now, and a later change of its total does
    // not alter this range.
    const int range = parent->remainingWork();
    // Taken before parent is moved into the Impl, which would leave it null.
    std::weak_ptr<IProgressMonitor> weakParent = parent;
    auto impl = std::make_shared<Impl>(std::move(parent), std::move(weakParent), range);
    impl->setTotal(totalWork);
    auto monitor = std::make_shared<SubProgressMonitor>(impl);
    monitor->setTaskName(taskName);
    return monitor;
}

SubProgressMonitor::SubProgressMonitor(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

void SubProgressMonitor::beginTask(const std::wstring& name, int totalWork) { impl_->beginTask(name, totalWork); }
int SubProgressMonitor::remainingWork() { return impl_->remainingWork(); }
void SubProgressMonitor::worked(int units) { impl_->worked(units); }
void SubProgressMonitor::done() { impl_->done(); }
void SubProgressMonitor::setTaskName(const std::wstring& name) { impl_->setTaskName(name); }
void SubProgressMonitor::subTask(const std::wstring& name) { impl_->subTask(name); }
bool SubProgressMonitor::isCanceled() { return impl_->isCanceled(); }
void SubProgressMonitor::setCanceled(bool canceled) { impl_->setCanceled(canceled); }
void SubProgressMonitor::enableCancel(bool enable) { impl_->enableCancel(enable); }
void SubProgressMonitor::setTotal(int totalWork) { impl_->setTotal(totalWork); }
std::shared_ptr<SubProgressMonitor> SubProgressMonitor::getSubRange(int units) { return impl_->getSubRange(units); }
