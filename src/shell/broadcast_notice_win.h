// Broadcast messages on screen. The main window's timer routine takes them from
// the shell's queues; while notices are on, a small window owned by the main window
// lists them, each with the time it arrived and who sent it, until the user closes
// it. The window is shown without being activated, so typing elsewhere goes on.
#pragma once
#include <windows.h>

#include <vector>

#include "netware/broadcast_messages.h"

// Takes the waiting messages (a bounded number, within a bounded time) and lists
// them while notices are on. True when one was the new-mail notice of a delivery.
bool pollBroadcastMessages(HWND main);

// Lists messages in the notice window, opening it when it is not open.
void showBroadcastNotices(HWND main, const std::vector<BroadcastMessage>& messages);

// MAIN_CMD_BROADCASTS: notices off or on again, kept in the profile.
void toggleBroadcastNotices(HWND main);

// Checks "&Broadcast Notices" in a menu that has it, as the setting stands.
void checkBroadcastNoticesItem(HMENU menu);

// The notice window, or nullptr while none is open.
HWND broadcastNoticeWindow();
