/* What the guest's serial driver reports about a port, for the driver tests:
 *
 *   serial-probe DEVICE speed [PID]   the output speed the driver set, in bit/s
 *   serial-probe DEVICE modem [PID]   the modem lines it drives: "RTS on|off DTR on|off"
 *   serial-probe DEVICE rs485 [PID]   "rs485 on|off" (the kernel's RS-485 mode), "rs485 none"
 *                                     when the driver has no such setting
 *   serial-probe DEVICE hold          keeps the device open until standard input ends
 *
 * It opens the device without waiting for carrier and changes none of its settings. An
 * open of a port raises RTS and DTR, even while another process has it open: with PID, it
 * reads through that process's own descriptor of the device instead. */
#include <asm/termbits.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/serial.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

/* A copy of process `pid`'s descriptor of `device`, without opening the device; -1 if none. */
static int TheirDescriptor(const char* pidText, const char* device) {
  char wanted[PATH_MAX], folder[64], path[PATH_MAX + 64], target[PATH_MAX];
  if (realpath(device, wanted) == NULL) return -1;
  const int pid = atoi(pidText);
  snprintf(folder, sizeof folder, "/proc/%d/fd", pid);
  DIR* fds = opendir(folder);
  if (fds == NULL) return -1;
  int theirs = -1;
  for (struct dirent* entry; theirs < 0 && (entry = readdir(fds)) != NULL;) {
    snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    const ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    if (strcmp(target, wanted) == 0) theirs = atoi(entry->d_name);
  }
  closedir(fds);
  if (theirs < 0) return -1;
  const int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (pidfd < 0) return -1;
  const int fd = (int)syscall(SYS_pidfd_getfd, pidfd, theirs, 0);
  close(pidfd);
  return fd;
}

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && strcmp(argv[2], "hold") != 0)) {
    fprintf(stderr, "usage: serial-probe DEVICE speed|modem|rs485 [PID] | hold\n");
    return 2;
  }
  const int fd =
      argc == 4 ? TheirDescriptor(argv[3], argv[1]) : open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    fprintf(stderr, "serial-probe: %s: %s\n", argv[1],
            argc == 4 ? "not open there" : strerror(errno));
    return 1;
  }
  const char* what = argv[2];
  if (strcmp(what, "speed") == 0) {
    struct termios2 settings;
    if (ioctl(fd, TCGETS2, &settings) != 0) return 1;
    printf("%u\n", settings.c_ospeed);
  } else if (strcmp(what, "modem") == 0) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return 1;
    printf("RTS %s DTR %s\n", bits & TIOCM_RTS ? "on" : "off", bits & TIOCM_DTR ? "on" : "off");
  } else if (strcmp(what, "rs485") == 0) {
    struct serial_rs485 rs485;
    memset(&rs485, 0, sizeof rs485);
    if (ioctl(fd, TIOCGRS485, &rs485) != 0)
      printf("rs485 none\n");
    else
      printf("rs485 %s\n", rs485.flags & SER_RS485_ENABLED ? "on" : "off");
  } else if (strcmp(what, "hold") == 0) {
    printf("holding %s\n", argv[1]);
    fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
  } else {
    fprintf(stderr, "serial-probe: unknown request %s\n", what);
    return 2;
  }
  close(fd);
  return 0;
}
