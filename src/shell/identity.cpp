/*
 * Defines the shared identity buffers, empty strings until they are filled.
 */
#include "shell/identity.h"

char CURRENT_USER[50] = {};
char CURRENT_SERVER[50] = {};
char CURRENT_FULLNAME[51] = {};
