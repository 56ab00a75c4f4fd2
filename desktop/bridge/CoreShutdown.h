#pragma once
// Ends the core's work when the application quits, before Qt tears its objects down: the player
// stops and the settings file is written while every window object still exists.

class RavluneCore;

void shutdownCore(RavluneCore& core);
