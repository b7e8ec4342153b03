// For the compile check on Linux only: this machine's libstdc++ headers were configured with
// message catalogs through glibc's libintl.h (bits/messages_members.h includes it), which
// the platform's C library does not have. These are the calls those headers name.
#pragma once
extern "C" {
char* gettext(const char* message);
char* dgettext(const char* domain, const char* message);
char* bindtextdomain(const char* domain, const char* folder);
char* textdomain(const char* domain);
}
