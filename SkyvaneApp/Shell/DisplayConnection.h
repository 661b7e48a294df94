#pragma once

namespace skyvane {

// Settles how the app talks to the display server; called before the QApplication is made.
//
// On X11 Qt paints windows into memory shared with the server, and before each paint it waits for
// a server reply saying the last picture was read. The tray icon swaps its picture every 0.4 s
// while a creator is live, so that wait woke the app's threads three times more per swap than the
// paint itself. Sent over the socket instead, a 22-pixel picture costs one request and no reply;
// the popover, the only large window, is shown seldom. A value the user set is left as it is.
void prepareDisplayConnection();

} // namespace skyvane
