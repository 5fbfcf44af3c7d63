// Identifiers shared by the resource script and the code that loads its resources.
#pragma once

#define GRAB_ICON_APP 1
