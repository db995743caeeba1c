// Who the user is on the mail server: read at start-up and again after a change of
// file server, read by every window that shows or sends the user's own name.
#pragma once

// Login name on the mail server, at most 49 characters.
extern char CURRENT_USER[50];
// Name of the mail server, at most 49 characters.
extern char CURRENT_SERVER[50];
// The user's full name from the bindery, at most 50 characters.
extern char CURRENT_FULLNAME[51];
