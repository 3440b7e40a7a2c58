// SPDX-License-Identifier: GPL-3.0-or-later
/* xdnd_drop WINDOW FILE...: drops files on an X window as a file manager
 * does, through the XDND protocol (version 5): enter with the type
 * text/uri-list, a position in the window's middle, the drop, the file URIs
 * handed over through the XdndSelection, and the wait for the target's
 * "finished". Exits 0 when the target accepted and finished the drop. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Plays the source side of a drag without any mouse: main builds the whole URI list, checks the
// target, takes the selection and announces the drag. From then on one event loop answers what the
// target sends, so the drop, the data transfer and the end each wait for a message from it. The
// connection is shared with send and must be open before the first message; each message carries
// the source window in its first long, which tells the target where to reply.
static Display* display;
static Window source;

// Format 32 makes Xlib take the data as five longs, even where a long has 64 bits. With an empty
// event mask the event goes to the client that created the target window, whatever input it
// selected, and the flush sends it at once instead of leaving it in Xlib's buffer.
static void send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

/* Appends FILE as a file:// URI with every byte outside the unreserved set
 * percent-encoded. */
static void appendUri(char* list, size_t size, const char* file) {
  static const char* hex = "0123456789ABCDEF";
  char absolute[4096];
  // A file URI needs an absolute path, so a relative name is resolved against the working
  // directory; if realpath fails, the name is used as given.
  if (file[0] != '/' && realpath(file, absolute)) file = absolute;
  size_t n = strlen(list);
  n += (size_t)snprintf(list + n, size - n, "file://");
  // Goes on only while a three-byte escape and the terminator still fit. Bytes are read as
  // unsigned so that values above 127 index hex correctly; a space, 0x20, becomes %20.
  for (const unsigned char* c = (const unsigned char*)file; *c && n + 4 < size; ++c) {
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
        strchr("/-_.~", *c)) {
      list[n++] = (char)*c;
    } else {
      list[n++] = '%';
      list[n++] = hex[*c >> 4];
      list[n++] = hex[*c & 15];
    }
  }
  if (n + 3 < size) {
    list[n++] = '\r';
    list[n++] = '\n';
  }
  list[n] = '\0';
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: xdnd_drop WINDOW FILE...\n");
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xdnd_drop: no display\n");
    return 1;
  }
  const Window target = (Window)strtoul(argv[1], NULL, 0);
  static char list[65536];
  // appendUri finds the end with strlen, so the list must start as an empty string.
  list[0] = '\0';
  for (int i = 2; i < argc; ++i) appendUri(list, sizeof list, argv[i]);

  const Atom aware = XInternAtom(display, "XdndAware", False);
  const Atom enter = XInternAtom(display, "XdndEnter", False);
  const Atom position = XInternAtom(display, "XdndPosition", False);
  const Atom status = XInternAtom(display, "XdndStatus", False);
  const Atom drop = XInternAtom(display, "XdndDrop", False);
  const Atom finished = XInternAtom(display, "XdndFinished", False);
  const Atom leave = XInternAtom(display, "XdndLeave", False);
  const Atom selection = XInternAtom(display, "XdndSelection", False);
  const Atom copy = XInternAtom(display, "XdndActionCopy", False);
  const Atom uriList = XInternAtom(display, "text/uri-list", False);

  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = NULL;
  // A missing property also returns Success, but with no items, hence the second test.
  if (XGetWindowProperty(display, target, aware, 0, 1, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) != Success || items == 0) {
    fprintf(stderr, "xdnd_drop: window 0x%lx takes no drops (no XdndAware)\n", target);
    return 1;
  }
  XFree(data);

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // Ownership comes before the enter message because the target fetches the URIs from the
  // selection's owner. The window is never mapped.
  XSetSelectionOwner(display, selection, source, CurrentTime);

  XWindowAttributes attributes;
  XGetWindowAttributes(display, target, &attributes);
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                        attributes.height / 2, &rootX, &rootY, &child);

  // The top byte holds the protocol version; the low bit stays clear because the one type fits in
  // the message itself.
  send(target, enter, (long)source, 5L << 24, (long)uriList, None, None);
  // The position is in root coordinates, x in the high 16 bits: (300, 200) becomes 0x012C00C8.
  send(target, position, (long)source, 0, ((long)rootX << 16) | rootY, CurrentTime, (long)copy);

  int accepted = 0, dropped = 0, done = 0;
  const time_t deadline = time(NULL) + 10;
  while (!done && time(NULL) < deadline) {
    // XNextEvent would block past the deadline if the target stayed silent, so the queue is polled
    // every 10 ms.
    if (!XPending(display)) {
      struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, NULL);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == status) {
      accepted = event.xclient.data.l[1] & 1;
      // Further statuses may arrive after the drop; this keeps it from being sent twice.
      if (!dropped) {
        if (accepted) {
          send(target, drop, (long)source, 0, CurrentTime, 0, 0);
          dropped = 1;
        } else {
          send(target, leave, (long)source, 0, 0, 0, 0);
          fprintf(stderr, "xdnd_drop: the window refused the drop\n");
          return 1;
        }
      }
    } else if (event.type == SelectionRequest) {
      XSelectionRequestEvent* request = &event.xselectionrequest;
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request->requestor;
      reply.xselection.selection = request->selection;
      reply.xselection.target = request->target;
      reply.xselection.time = request->time;
      // None tells the requestor that the conversion is refused. It is replaced only after the
      // data is stored, since the requestor reads the property once notified.
      reply.xselection.property = None;
      if (request->target == uriList || request->target == XA_STRING) {
        XChangeProperty(display, request->requestor, request->property, request->target, 8,
                        PropModeReplace, (const unsigned char*)list, (int)strlen(list));
        reply.xselection.property = request->property;
      }
      XSendEvent(display, request->requestor, False, NoEventMask, &reply);
      XFlush(display);
    } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
      done = 1;
    }
  }
  XCloseDisplay(display);
  if (!done) fprintf(stderr, "xdnd_drop: no XdndFinished from the window\n");
  return done ? 0 : 1;
}
