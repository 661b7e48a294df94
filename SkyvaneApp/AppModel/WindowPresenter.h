#pragma once

namespace skyvane {

// The windows the model opens on request, supplied by the interface shell. Each window is created
// once, hidden on close and reused. Called on the GUI thread only.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    virtual void showWelcome() = 0;
    virtual void closeWelcome() = 0;
    virtual void showSettings() = 0;
};

} // namespace skyvane
