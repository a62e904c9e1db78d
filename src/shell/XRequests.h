#pragma once
// Requests of an X client: atoms, window properties and the client messages through which a
// pager or a program asks the window manager for something.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <vector>

// The atom of `name`; XCB_NONE when the server does not answer.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);

// A window property of 32-bit items (at most `max` of them); empty when it is not set.
std::vector<uint32_t> PropertyWords(xcb_connection_t* c, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type, uint32_t max = 1024);

// A client message about `window` of message type `type`, sent to the root window as the
// window manager expects requests from other clients.
void SendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                         const char* type, const std::array<uint32_t, 5>& data);
