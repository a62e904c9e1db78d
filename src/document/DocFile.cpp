// The program file (".fnk") and a new program.
#include "document/Archive.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/SafeFile.h"
#include "platform/Trace.h"

namespace {

constexpr const char* INVALID_FILE_TEXT = "Program can not be loaded.\nInvalid Program File !";
// The framework's texts for archive and file errors.
constexpr const char* END_OF_FILE_TEXT = "Unexpected file format.";
constexpr const char* OPEN_FAILED_TEXT = "Failed to open document.";
constexpr const char* SAVE_FAILED_TEXT = "Failed to save document.";

// One u32 field of a record, by the archive's direction.
void Field(CArchive& ar, int32_t& v)
{
    // The read result is ignored here because a failed read leaves v as it was and sets the
    // archive's error, which Serialize checks after each record.
    if (ar.IsStoring())
        ar.WriteInt(v);
    else
        ar.ReadInt(v);
}

void Text(CArchive& ar, std::string& s)
{
    if (ar.IsStoring())
        ar.WriteString(s);
    else
        ar.ReadString(s);
}

// Everything of record i after its index, in file order.
void Record(CArchive& ar, int32_t (&assoc)[GRUP_MAX], ContValues& c, GrupValues& g)
{
    // One function both stores and loads, so reordering these calls changes the file layout in
    // both directions at once.
    for (int32_t& flag : assoc)
        Field(ar, flag);
    Text(ar, c.name);
    Text(ar, g.name);
    Field(ar, g.used);
    Field(ar, c.input);
    Field(ar, c.bassOnly);
    Field(ar, c.midHighOnly);
    Field(ar, c.keylock);
    Field(ar, c.expertSub);
    Field(ar, c.hiCut);
    Field(ar, c.hiCutSlope);
    Text(ar, c.speakerName);
    Field(ar, c.masterLevel);
    Field(ar, c.masterDelay);
    Field(ar, c.masterPhaseRev);
    Field(ar, c.masterMute);
    Field(ar, g.masterLevel);
    Field(ar, g.masterDelay);
    Field(ar, g.masterPhaseRev);
    Field(ar, g.masterMute);
    // For each channel k, the controller's four values come before the group's four.
    for (int k = 0; k < 3; ++k) {
        Field(ar, c.level[k]);
        Field(ar, c.delay[k]);
        Field(ar, c.phaseRev[k]);
        Field(ar, c.mute[k]);
        Field(ar, g.level[k]);
        Field(ar, g.delay[k]);
        Field(ar, g.phaseRev[k]);
        Field(ar, g.mute[k]);
    }
    for (int b = 0; b < EQ_BANDS; ++b) {
        Field(ar, c.eq[b]);
        Field(ar, g.eq[b]);
    }
    Field(ar, c.eqGain);
    Field(ar, c.eqBypass);
    Field(ar, g.eqGain);
    Field(ar, g.eqBypass);
}

}  // namespace

// The stored layout is the file version, then for each of the CONT_MAX indices the index itself
// and its record, which holds controller i, group i and the controller's association row.
void CFennickDoc::Serialize(CArchive& ar)
{
    DebugTrace("CDoc::Serialize ");
    if (ar.IsStoring()) {
        DebugTrace("speichert\n");
        ar.WriteInt(m_App.GetFileVersion());
        for (int i = 0; i < CONT_MAX; ++i) {
            ar.WriteInt(i);
            Record(ar, m_bAssoc[i], m_Cont[i], m_Grup[i]);
        }
        return;
    }
    DebugTrace("lädt\n");
    // m_bLoadOk starts at 1 and drops to 0 on a version or index mismatch; LoadProgram turns
    // archive errors into a failure.
    m_bLoadOk = 1;
    int32_t version = 0;
    if (!ar.ReadInt(version))
        return;
    // Any version other than the application's current one is rejected outright, with no
    // conversion.
    if (version != m_App.GetFileVersion()) {
        m_bLoadOk = 0;
        m_App.Ui().MessageBox(INVALID_FILE_TEXT, MB_OK | MB_ICONHAND);
        return;
    }
    for (int i = 0; i < CONT_MAX; ++i) {
        int32_t index = 0;
        if (!ar.ReadInt(index))
            return;
        // Records must appear in the order 0, 1, 2 and so on; any other index stops the load, and
        // the records read so far stay in place.
        if (index != i) {
            m_bLoadOk = 0;
            m_App.Ui().MessageBox(INVALID_FILE_TEXT, MB_OK | MB_ICONHAND);
            return;
        }
        Record(ar, m_bAssoc[i], m_Cont[i], m_Grup[i]);
        if (ar.Error() != ArchiveError::None)
            return;
    }
}

int CFennickDoc::OnOpenDocument(const std::string& path)
{
    DebugTrace("CDoc::OnOpenDocument\n");
    std::vector<uint8_t> data;
    // PROGRAM_FILE_MAX is passed as the size limit; a file that cannot be opened is reported here,
    // and otherwise the bytes read go to LoadProgram, which handles an empty result.
    if (ReadRegularFile(path, PROGRAM_FILE_MAX, data) == ReadResult::CannotOpen) {
        m_App.Ui().MessageBox(OPEN_FAILED_TEXT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return LoadProgram(data.data(), data.size());
}

int CFennickDoc::LoadProgram(const uint8_t* data, size_t size)
{
    if (size == 0) {
        // Nothing to load: the open fails as with an invalid file.
        m_App.Ui().MessageBox(INVALID_FILE_TEXT, MB_OK | MB_ICONHAND);
        return 0;
    }
    CArchive ar(data, size);
    Serialize(ar);
    // Records are read straight into m_Cont, m_Grup and m_bAssoc, so a truncated file leaves a
    // partly loaded program even though the load reports failure.
    if (ar.Error() != ArchiveError::None) {
        m_bLoadOk = 0;
        m_App.Ui().MessageBox(END_OF_FILE_TEXT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    SetModifiedFlag(false);
    // The document is valid only when the load fully succeeded; for example, a version mismatch
    // leaves m_bLoadOk at 0, so both the result and m_bValid are 0.
    m_bValid = m_bLoadOk;
    return m_bLoadOk;
}

int CFennickDoc::OnSaveDocument(const std::string& path)
{
    CArchive ar;
    Serialize(ar);
    // The whole file is built in memory first and then handed to WriteFileReplace in a single
    // call.
    if (!WriteFileReplace(path, ar.Buffer().data(), ar.Buffer().size())) {
        m_App.Ui().MessageBox(SAVE_FAILED_TEXT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    SetModifiedFlag(false);
    return 1;
}

int CFennickDoc::OnNewDocument()
{
    DebugTrace("CDoc::OnNewDocument\n");
    // Offline, a new program is just the defaults; online, the user chooses between the defaults
    // (choice 0) and reading the controllers (choice 1), with 1 preselected.
    if (m_App.IsOnline()) {
        int choice = 1;
        if (!m_pDialogs || m_pDialogs->DoModalNeuesProgramm(choice) != IDOK)
            return 0;
        DebugTrace("Dokument gültig\n");
        m_bValid = 1;
        // The document is marked valid before the choice is carried out, so it stays valid when
        // the user then declines or the read fails.
        if (choice == 0) {
            const int answer = m_App.Ui().MessageBoxCaption(
                "All current settings of controllers will be lost.\n\nAre you sure you want to "
                "set default values ?",
                "Warning !", MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2);
            if (answer != IDYES)
                return 0;
            LoadContDefault();
            // m_bReadFromCont records where the values came from, and TestReadFromCont reads and
            // clears it.
            m_bReadFromCont = 0;
        } else if (choice == 1) {
            if (m_pHost)
                m_pHost->SetWaitCursor(true);
            const int read = ControllerAuslesen();
            m_bReadFromCont = 1;
            if (m_pHost)
                m_pHost->SetWaitCursor(false);
            if (!read)
                return 0;
        }
    } else {
        m_bValid = 1;
        LoadContDefault();
        m_bReadFromCont = 0;
    }
    SetModifiedFlag(false);
    return 1;
}
