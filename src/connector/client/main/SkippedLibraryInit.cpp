// libcurl brings GnuTLS along for its RTMP support, which the agent never uses. GnuTLS sets
// itself up as soon as it is loaded unless the program defines this hook, and that set-up
// costs about a megabyte of resident memory for nothing. The executables export the hook so
// that the library's weak default gives way to it.
extern "C" int _gnutls_global_init_skip();
extern "C" int _gnutls_global_init_skip() { return 1; }
