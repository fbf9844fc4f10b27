// The breeding step: how many children, and how they are bred.
#pragma once

int OvChildCount(int initial);
int OvBreed();
