// Common user-interface services that every window uses the same way.
#pragma once
#include <cstdint>
#include <string_view>

#include "shell/ui.h"

// The current help context; HELP_MAIN_WINDOW when the program starts.
extern std::uint32_t HELPCAT;

// A message box that carries a help context for as long as it is up.
int MESSAGEERRORBOX(UiWindow owner, std::string_view text, std::string_view caption,
                    unsigned style, std::uint32_t helpContext);
void MEMORYALLOCERROR();
// Tells the user a file could not be had or written: "Cannot Access File:  %s".
void CANNOTACCESSFILE(std::string_view path);

// String n of the table in the next of five rotating buffers (at most 148 characters).
const char* STRING(unsigned n);

void* BEGINWAIT();
void ENDWAIT(void* previous);

