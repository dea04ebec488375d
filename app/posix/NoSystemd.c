/* What libdbus-1.a asks of libsystemd, which Debian ships as a shared
   library only. Both serve a daemon that systemd hands listening sockets;
   a program that only sends to the session bus never calls them. */
int sd_listen_fds(int unset_environment) {
  (void)unset_environment;
  return 0; /* no sockets passed */
}

int sd_is_socket(int fd, int family, int type, int listening) {
  (void)fd;
  (void)family;
  (void)type;
  (void)listening;
  return 0; /* not such a socket */
}
