/*
 * Thin synchronous wrappers over xcb: each request is sent and, where it has a reply, waited for
 * at once; replies are released with free.
 */
#include "shell/XRequests.h"

#include <cstdlib>
#include <cstring>

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    // only_if_exists is 0, so the server creates the atom when it is missing.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : XCB_NONE;
    std::free(r);
    return atom;
}

std::vector<uint32_t> PropertyWords(xcb_connection_t* c, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type, uint32_t max)
{
    std::vector<uint32_t> words;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, max), nullptr);
    if (r && r->format == 32) {
        const auto* p = static_cast<const uint32_t*>(xcb_get_property_value(r));
        // The value length is in bytes; dividing by 4 gives the number of 32-bit items.
        words.assign(p, p + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return words;
}

void SendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                         const char* type, const std::array<uint32_t, 5>& data)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = InternAtom(c, type);
    for (size_t i = 0; i < data.size(); ++i)
        e.data.data32[i] = data[i];
    // Propagate is 0 and the substructure masks are the ones a window manager listens for on the
    // root.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    // Flushed at once so the message does not wait in xcb's buffer.
    xcb_flush(c);
}
