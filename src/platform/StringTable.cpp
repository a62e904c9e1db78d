/*
 * Maps numeric string-table ids to fixed C strings through a lookup table built on first use, and
 * LoadStringId answers every request from that table. Callers such as the message-box and
 * status-bar helpers pass an id and get its text back. An id the table lacks yields an empty
 * string, so a caller never receives null. Several ids share the same text, and some entries hold
 * several newline-separated parts that are returned as they stand.
 */
#include "platform/StringTable.h"

#include <map>

namespace {

// Returns the one table for the process. The function-local static is built on the first call, and
// the language guarantees that concurrent first calls wait for a single initialisation.
const std::map<unsigned, const char*>& Table()
{
    // Keys in a std::map are unique: if an id were listed twice in this initialiser, only its
    // first entry would be kept. The values point at string literals, which live for the whole
    // program, so returned pointers stay valid.
    static const std::map<unsigned, const char*> table = {
        {128, "Fennick"},
        {129, "\nProgram\nProgram\nTarvon Fennick Programs (*.fnk)\n.fnk\nTarvonFennick.Program\nTarvon Program"},
        {32771, "Adds a new group to the program."},
        {32772, "Deletes the selected group."},
        {32774, "Enables or disables automatic sending of controller values."},
        {32775, "Display delays in milliseconds."},
        {32776, "Display delays in meter."},
        {32777, "Display delays in feet."},
        {32778, "Checks the current configuration of controller channels."},
        {32779, "Load actual controller values to the PC."},
        {32784, "Copies the active program.\nCopy"},
        {32785, "Inserts copied values to active program.\nInsert"},
        {32787, "Adds filters for new epuipment."},
        {32788, "Reloads filters for equipment and stores them on hard disk."},
        {32789, "Allows the user to change parameters for subfilters."},
        {32790, "Locks the associations of controllers and groups."},
        {32791, "Enables or disables online mode."},
        {32792, "Automatic configuration of controller channels."},
        {32795, "Shows or hides the limiter window.\nLimiter window on/off"},
        {32796, "Launches Acrobat Reader and shows the Zelvar PDF Manual"},
        {32797, "Redo scanning Tarvon Dongle"},
        {32798, "Show all controllers in online mode"},
        {32800, "Set Wallpaper"},
        {32801, "Set Wallpaper"},
        {32802, "Set Wallpaper"},
        {32803, "Set Wallpaper"},
        {32805, "Show Limiter Window always on top"},
        {57344, "Fennick"},
        {57345, "Ready."},
        {57600, "Creates a new Program.\nNew"},
        {57601, "Opens a Program File.\nOpen"},
        {57602, "Deletes the current values.\nDelete"},
        {57603, "Saves the current values.\nSave"},
        {57604, "Saves the current values under a new file name.\nSave as"},
        {57616, "Loads this File."},
        {57617, "Loads this File."},
        {57618, "Loads this File."},
        {57619, "Loads this File."},
        {57620, "Loads this File."},
        {57621, "Loads this File."},
        {57622, "Loads this File."},
        {57623, "Loads this File."},
        {57624, "Loads this File."},
        {57625, "Loads this File."},
        {57626, "Loads this File."},
        {57627, "Loads this File."},
        {57628, "Loads this File."},
        {57629, "Loads this File."},
        {57630, "Loads this File."},
        {57631, "Loads this File."},
        {57649, "Arrange icons at the bottom of the window.\nArrange icons"},
        {57650, "Arrange windows overlapped.\nCascade"},
        {57651, "Arrange windows as non-overlapping tiles.\nTile"},
        {57664, "Shows program and system information, version and copyright.\nInfo"},
        {57665, "Exits the application; asks, if you want to save changes.\nExit"},
        {61216, "Sorry!\n\nYou can run Fennick only one time!\nThis call will be terminated."},
        {61217, "Could not locate the PDF Manual?!\nPlease check your installation!"},
        {61218, "Are you sure you want to quit program?"},
        {61219, "Updating current configuration.\n\nThis can take a few minutes."},
        {61220, "Sending speaker type files to controller.\n\nThis can take a few minutes."},
        {61221, "Reloading speaker type file from controller.\n\nThis can take a few minutes."},
        {61222, "Ready."},
        {61223, "Please wait - Updating current configuration."},
        {61224, "Please wait - Sending speaker type files to controller."},
        {61225, "Please wait - Reloading speaker type file from controller."},
        {61226, "Please wait - Loading controller values to PC."},
        {61227, "Program change - Sending data."},
        {61228, "No COM Ports available / installed on this machine?!"},
        {61229, "Tarvon Dongle connected at "},
        {61230, "Tarvon Dongle not found?!"},
        {61231, "Please wait - Scanning for COM Ports"},
        {61232, "Scanning for COM Ports..."},
        {61233, "Please Wait - Looking for Tarvon Dongle"},
        {61234, "Looking for Tarvon Dongle..."},
        {61235, "This computer has no available COM ports,\nor the COM ports are in use?!\nPlease check your system!\n\nFennick will go on in demo mode."},
        {61236, "Tarvon Dongle connected to port COM%s."},
        {61237, "Could not locate Tarvon Dongle.\n\nRunnig in Edit mode."},
        {61238, "Could not write blk.ini file!\nLast filter configuration was not saved!"},
        {61239, "Warning!\n\nWhile working in offline mode the\ndisplay shows wrong controller values!"},
        {61240, "Tarvon Fennick Programs (*.fnk)|*.fnk|All Files (*.*)|*.*||"},
    };
    return table;
}

} // namespace

// A lookup costs O(log n). For example, LoadStringId(57345) returns the table's text for 57345,
// while an id missing from the table, such as 0, yields "" rather than null. Callers can therefore
// build a std::string from the result directly.
const char* LoadStringId(unsigned id)
{
    auto it = Table().find(id);
    // Table() is called twice, but both calls return the same static map, so comparing the
    // iterator with this end() is valid.
    return it == Table().end() ? "" : it->second;
}
