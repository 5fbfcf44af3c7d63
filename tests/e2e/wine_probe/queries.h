// The commands the tests send about the desktop's windows, each answered on one line.
#pragma once

#include <string>
#include <vector>

// Fields split at tabs.
std::vector<std::string> split(const std::string& line);
// window TITLE: "shown"/"hidden" and the frame's and the client's x y width height, or "none";
// foreground: the active window's title; dialog: "dialog TITLE" when the active window is a
// dialog box, or "none"; edit TITLE: "edit" and the screen x y width height of the window's
// first shown edit box, or "none"; message TITLE: "shown TEXT" or "none";
// texts TITLE: "texts" and a tab before the text of each of its controls;
// textat TITLE X Y: "text TEXT" of the child at that client point; pixels X Y W H: "ok";
// activate TITLE and close TITLE: "ok" or "none".
std::string answer(const std::vector<std::string>& command);
