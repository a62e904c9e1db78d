// The PC speaker type table, .BLK files and the stored copies in the Speakers folder.
#include "link/FennickApp.h"
#include "platform/SafeFile.h"
#include "platform/Trace.h"
#include "speakers/BlkFile.h"
#include "speakers/SafeName.h"

namespace {

// A free slot holds this name; occupied slots are kept contiguous from slot 0, so the first free
// slot ends the table.
const std::string FREE_SLOT_NAME(16, ' ');

} // namespace

int CFennickApp::LoadBlk(const std::string& path, int k)
{
    // Cleared first, so any failure below leaves slot k without data.
    m_aBlkData[k].clear();

    CByteArray image;
    const ReadResult read = ReadRegularFile(path, BLK_FILE_MAX, image);
    if (read == ReadResult::CannotOpen) {
        DebugTrace("BLK-Datei %s kann nicht geöffnet werden.\n", path.c_str());
        return 0;
    }
    if (read == ReadResult::TooLarge) {
        DebugTrace("BLK-Datei %s ist größer als BLK_FILE_MAX.\n", path.c_str());
        return 0;
    }
    m_aBlkData[k] = image;

    // CheckBlkImage returns a message on a malformed image and null when it is valid.
    if (const char* failure = CheckBlkImage(image.data(), image.size())) {
        DebugTrace("%s", failure);
        m_aBlkData[k].clear();
        return 0;
    }

    // A speaker type whose file name keeps another one's file is not taken: after a restart
    // it would be loaded from that file.
    if (!StoreBlk(image.data(), static_cast<int>(image.size()))) {
        DebugTrace("BLK-Datei %s: unter ihrem Namen ist ein anderer Lautsprechertyp "
                   "gespeichert.\n", path.c_str());
        m_aBlkData[k].clear();
        return 0;
    }
    // The name is kept with its padding as it stands in the file, BLK_NAME_LEN bytes from
    // BLK_NAME_OFFSET.
    m_strBlkName[k].assign(reinterpret_cast<const char*>(image.data()) + BLK_NAME_OFFSET,
                           BLK_NAME_LEN);
    m_bBlkLoaded[k] = 1;
    return 1;
}

bool CFennickApp::StoreBlk(const uint8_t* image, int length)
{
    // Such an image is reported but counts as stored, so the caller still takes it.
    if (!image || length < BLK_MIN_IMAGE) {
        DebugTrace("CApp::StoreBlk: image of %d bytes holds no complete name, not stored.\n",
                   length);
        return true;
    }
    const std::string name(reinterpret_cast<const char*>(image) + BLK_NAME_OFFSET, BLK_NAME_LEN);
    const std::string path = SpeakerFilePath(name, ".BLK");

    // None when no file stands at path, Kept when it holds this name or cannot be judged, Other
    // when it holds another type.
    StoredBlk stored = FindStoredBlk(name, path);
    if (stored == StoredBlk::None) {
        const StoreResult result = WriteFileNoReplace(path, image, static_cast<size_t>(length));
        if (result == StoreResult::Written)
            return true;
        // Something that is not a readable file stands there, or a file came in between.
        if (result == StoreResult::Exists)
            stored = FindStoredBlk(name, path);
    }
    if (stored == StoredBlk::Kept)
        return true;
    m_Ui.MessageBox(StoreBlkFailedText(path), MB_OK | MB_ICONHAND);
    // After the error box the type is still taken unless another type's file holds its name.
    return stored != StoredBlk::Other;
}

bool CFennickApp::StoreBlk(const CByteArray& image, int length)
{
    const int size = static_cast<int>(image.size());
    // The length is clipped to the image's size, so no more than it holds is read.
    return StoreBlk(image.data(), length < size ? length : size);
}

StoredBlk FindStoredBlk(const std::string& name, const std::string& path)
{
    CByteArray stored;
    const ReadResult read = ReadRegularFile(path, BLK_FILE_MAX, stored);
    if (read == ReadResult::CannotOpen)
        return StoredBlk::None;
    // An oversized or malformed file is left in place and does not block the new type.
    if (read == ReadResult::TooLarge || CheckBlkImage(stored.data(), stored.size()))
        return StoredBlk::Kept;
    // The name is cut to BLK_NAME_LEN and padded with spaces to match the stored field.
    std::string padded = First16(name);
    padded.resize(BLK_NAME_LEN, ' ');
    // The image passed CheckBlkImage, so it holds at least BLK_MIN_IMAGE bytes and its complete
    // name field.
    const std::string storedName(stored.begin() + BLK_NAME_OFFSET,
                                 stored.begin() + BLK_NAME_OFFSET + BLK_NAME_LEN);
    return BlkNamesEqual(storedName, padded) ? StoredBlk::Kept : StoredBlk::Other;
}

std::string StoreBlkFailedText(const std::string& path)
{
    return "Error writing speaker type file\n" + path + " !";
}

int CFennickApp::AppendBlk(const std::string& path)
{
    DebugTrace("CApp::AppendBlk hängt Filter %s an.\n", path.c_str());

    int i = 0;
    // Because occupied slots are contiguous, the first free slot follows the last loaded type.
    while (i < BLK_SLOTS && m_strBlkName[i] != FREE_SLOT_NAME)
        ++i;
    if (i == BLK_SLOTS)
        return 0;

    if (!LoadBlk(path, i))
        return 0;

    // Only earlier slots can hold a type; a duplicate is freed again, yet the call still returns
    // 1.
    for (int j = 0; j < i; ++j) {
        if (BlkNamesEqual(m_strBlkName[j], m_strBlkName[i])) {
            RemoveBlk(i);
            DebugTrace("Filter war schon geladen!\n");
        }
    }
    return 1;
}

int CFennickApp::InsertBlk(const std::string& path, int p)
{
    DebugTrace("CApp::InsertBlk fügt Filter %s ein.\n", path.c_str());

    // The shift below needs the last slot free.
    if (m_strBlkName[BLK_SLOTS - 1] != FREE_SLOT_NAME)
        return 0;

    // Slots p to BLK_SLOTS-2 move up one: with A B C and a free slot, inserting at 1 gives A B B
    // C, and loading X into slot 1 gives A X B C.
    for (int i = BLK_SLOTS - 1; i > p; --i)
        MoveBlk(i - 1, i);

    if (!LoadBlk(path, p)) {
        // Slot p still holds the copy of B, so removing it shifts the rest back to A B C.
        RemoveBlk(p);
        return 0;
    }

    for (int i = 0; i < BLK_SLOTS; ++i) {
        if (i != p && BlkNamesEqual(m_strBlkName[p], m_strBlkName[i])) {
            RemoveBlk(p);
            DebugTrace("Filter war schon geladen!\n");
        }
    }
    return 1;
}

void CFennickApp::RemoveBlk(int k)
{
    m_strBlkName[k] = FREE_SLOT_NAME;
    m_aBlkData[k].clear();
    m_bBlkLoaded[k] = 0;

    // Following occupied slots move down one; with A B C removing slot 0 moves B to 0 and C to 1,
    // stops at the free slot 3, and clears slot 2 to give B C and two free slots.
    int v = k + 1;
    for (; v < BLK_SLOTS && m_strBlkName[v] != FREE_SLOT_NAME; ++v)
        MoveBlk(v, v - 1);

    // Clears the last moved slot; when k was the last slot this clears k again.
    m_strBlkName[v - 1] = FREE_SLOT_NAME;
    m_aBlkData[v - 1].clear();
    m_bBlkLoaded[v - 1] = 0;
}

void CFennickApp::MoveBlk(int source, int target)
{
    m_strBlkName[target] = m_strBlkName[source];
    // A copy: the source slot stays as it was until RemoveBlk or LoadBlk overwrites it.
    m_aBlkData[target] = m_aBlkData[source];
    m_bBlkLoaded[target] = m_bBlkLoaded[source];
}

std::string CFennickApp::GetBlkName(int k) const
{
    return m_strBlkName[k];
}

std::string CFennickApp::GetContFilterName(int n, int k) const
{
    // Out-of-range indexes give an empty name; the name is copied under m_FilterLock.
    if (n < 0 || n >= CONT_MAX || k < 0 || k >= FILT_SLOTS)
        return std::string();
    std::lock_guard<std::mutex> guard(m_FilterLock);
    return m_strContFilter[n][k];
}
