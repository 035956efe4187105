// PageModelTest.cpp — the headless page model: pages and controls as data, modal pages inside
// modeless ones, Escape and Close routing, notifications, timers on the virtual clock, posted
// messages, and the scripted user with its script.
#include <platform/FolderBrowser.h>
#include <platform/PageModel.h>
#include <platform/PageResources.h>
#include <platform/ScriptedUser.h>
#include <platform/UiClock.h>
#include <platform/UiThread.h>

#include <gtest/gtest.h>
