// ScriptedUILayer.h — a UI layer that plays a user: each page shown takes the next answer of
// a script (Next, Back, Cancel or any code, with values typed or none) and is recorded with
// its going-back flag; an exhausted script answers Next without input.
#pragma once

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/ui/UILayer.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace uitest {

struct Answer {
    std::int32_t code = 0;
    /// Values the user typed; returned as the page's input when `withInput` is set.
    std::map<std::wstring, std::wstring> values;
    bool withInput = true;
    /// Runs while the page is shown (a user changing features, an action-like write).
    std::function<void(IProductContext&)> onShow;
};

inline Answer Next(std::map<std::wstring, std::wstring> values = {}) { return {0, std::move(values), true, {}}; }
inline Answer Back() { return {1, {}, true, {}}; }
inline Answer Cancel() { return {2, {}, true, {}}; }
inline Answer Code(std::int32_t code, std::map<std::wstring, std::wstring> values = {}) {
    return {code, std::move(values), true, {}};
}
inline Answer NoInput() { return {0, {}, false, {}}; }

class ScriptedUILayer final : public IUILayer {
public:
    explicit ScriptedUILayer(std::vector<Answer> script = {}) : script_(script.begin(), script.end()) {}

    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>& context,
                                const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef, bool goingBack) override {
        return show(*context, *dialogRef->getId(), goingBack);
    }
    DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>& context,
                               const std::shared_ptr<InstallModel::IDialogRef>& dialogRef, bool goingBack) override {
        return show(*context, *dialogRef->getId(), goingBack);
    }

    /// Page ids in the order shown; a page shown going back carries "<".
    std::vector<std::wstring> shown;
    /// For each showing, what the context read for the names in `watch`.
    std::vector<std::map<std::wstring, std::wstring>> seen;
    std::vector<std::wstring> watch;
    int starts = 0;
    int stops = 0;

private:
    DialogResult show(IProductContext& context, const std::wstring& id, bool goingBack) {
        shown.push_back(goingBack ? id + L"<" : id);
        std::map<std::wstring, std::wstring> values;
        for (const auto& name : watch) values[name] = context.getValue(name);
        seen.push_back(values);
        if (script_.empty()) return {0, nullptr};
        Answer answer = std::move(script_.front());
        script_.pop_front();
        if (answer.onShow) answer.onShow(context);
        DialogResult result{answer.code, nullptr};
        if (answer.withInput) {
            auto input = std::make_shared<BasicPropertyBank>();
            for (const auto& [name, value] : answer.values) input->setValue(name, value);
            result.values = input;
        }
        return result;
    }

    std::deque<Answer> script_;
};

}  // namespace uitest
