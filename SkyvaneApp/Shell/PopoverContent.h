#pragma once

class QWidget;

namespace skyvane {

class AppModel;

// The popover's content: the watchlist view over `model`, or, without a model (the self-test), the
// text "Animation responsiveness test".
QWidget* makePopoverContent(AppModel* model);

} // namespace skyvane
