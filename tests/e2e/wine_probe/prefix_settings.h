// What the probe writes into the prefix's registry.
#pragma once

// Every program in one virtual desktop, and faces for the Chinese texts.
int setup();
// The desktop's resolution in dots per inch for the programs that start afterwards.
int scale(const wchar_t* dotsPerInch);
// Replaces the program's stored settings of the form pairs[0] by the key and value pairs
// that follow it; count includes the form.
int store(int count, wchar_t** pairs);
