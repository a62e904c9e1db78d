#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/Records.h"
#include "link/Protocol.h"

class CFennickApp;
class CArchive;
class CFennickDoc;

// The most of a program file that is read: 32 records whose three texts each take the longest
// 16-bit length form (65533 characters). Names the program writes are at most 20 characters.
constexpr size_t PROGRAM_FILE_MAX = 4 + CONT_MAX * (556 + 3 * (3 + 65533));

// View hints of UpdateAllViews.
enum : int {
    HINT_LAYOUT = 0,   // structure changed: erase and repaint everything
    HINT_REPAINT = 1,  // selection or values changed: repaint the rows
};

// What the document asks of the program window that holds it. The shell implements it for
// each MDI program window; tests use a recording fake. Every call comes on the UI thread,
// except UpdateAllViews(HINT_LAYOUT), which the scan thread may raise after an error report
// (the implementation marshals it to the UI thread).
class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    // Every view of the document repaints: HINT_LAYOUT erases and redraws everything with
    // the wallpaper, HINT_REPAINT repaints the rows without erasing.
    virtual void UpdateAllViews(int hint) = 0;
    // The modified mark changed (the document keeps the flag; the window shows it).
    virtual void ModifiedChanged(bool modified) { (void)modified; }
    // The program change of the document's first view: refresh the speaker type indices and
    // send what changed. A host without its own view logic calls doc.RunProgramChange().
    virtual void ProgramChangeOfFirstView(CFennickDoc& doc) = 0;
    // Wait cursor on (true) / arrow cursor (false) while the controllers are read.
    virtual void SetWaitCursor(bool on) { (void)on; }
};

// Values handed to the controller dialog before it opens; the names are the dialog's public
// members. Only m_strName is read back after the dialog closes: every value reaches the
// document through its setters while the dialog runs.
struct ContDialogInit {
    CFennickDoc* m_pDoc = nullptr;
    int m_nCont = 0;
    std::string m_strName;
    int m_bKeylock = 0;
    int m_bBassOnly = 0;
    int m_bMidHighOnly = 0;
    int m_bExpertSub = 0;
    int m_nHiCut = 0;
    int m_nHiCutSlope = 0;
    int m_nSpeakerType = 0;
    int m_nInput = 0;
    int m_nMasterLevel = 0;
    int m_nLevel[3] = {};
    int m_nMasterDelay = 0;
    int m_nDelay[3] = {};
    int m_bMasterPhaseRev = 0;
    int m_bPhaseRev[3] = {};
    int m_bMasterMute = 0;
    int m_bMute[3] = {};
};

// Values handed to the group dialog; only m_strName is read back.
struct GrupDialogInit {
    CFennickDoc* m_pDoc = nullptr;
    int m_nGrup = 0;
    std::string m_strName;
    int m_bMasterMute = 0;
    int m_bMasterPhaseRev = 0;
    int m_nMasterLevel = 0;
    int m_nMasterDelay = 0;
    int m_nLevel[3] = {};
    int m_nDelay[3] = {};
    int m_bMute[3] = {};
    int m_bPhaseRev[3] = {};
};

// The modal dialogs the document runs. The dialogs module implements it with Qt
// (CDialogCont, CDialogGruppe, CDialogNeuesProgramm); tests script it. Each call blocks until
// the dialog closes and returns IDOK or IDCANCEL (platform/UiServices.h).
// While the controller or group dialog runs it writes every change into the document with
// the Set... accessors and, with Auto Send on, sends it (SendContGrund, SendGrupGrund...).
// Its Graphic EQ button runs the equalizer dialog filled from GetContEQBand/Gain/Bypass and
// ends it with ContEQAccepted or ContEQCancelled (groups: GrupEQAccepted, GrupEQCancelled).
class IDocumentDialogs {
public:
    virtual ~IDocumentDialogs() = default;
    // Controller dialog; on IDOK `init.m_strName` holds the accepted name.
    virtual int DoModalCont(ContDialogInit& init) = 0;
    // Group dialog; on IDOK `init.m_strName` holds the accepted name.
    virtual int DoModalGruppe(GrupDialogInit& init) = 0;
    // New-program dialog; `nChoice` comes in as 1 and holds the choice on IDOK
    // (0 "Set Default Values", 1 "Load Controller Values").
    virtual int DoModalNeuesProgramm(int& nChoice) = 0;
};

// The program document: 32 controller records, 32 group slots, their association matrix,
// the edit backups and the merged send buffer. UI thread only (see IDocumentHost).
class CFennickDoc {
public:
    explicit CFennickDoc(CFennickApp& app);
    ~CFennickDoc();
    CFennickDoc(const CFennickDoc&) = delete;
    CFennickDoc& operator=(const CFennickDoc&) = delete;

    // ---- wiring and the framework's document services ----
    void SetHost(IDocumentHost* host) { m_pHost = host; }
    void SetDialogs(IDocumentDialogs* dialogs) { m_pDialogs = dialogs; }
    CFennickApp& App() { return m_App; }
    void SetModifiedFlag(bool modified = true);
    bool IsModified() const { return m_bModified; }
    void UpdateAllViews(int hint);

    // ---- defaults and accessors (DocRecords.cpp) ----
    void LoadContDefault();
    void SetGruppeDefault(int g);
    void SetContSpeaker(int c, int type);
    void SetContSub(int c, int expertSub, int hiCut, int hiCutSlope);
    void SetContInput(int c, int v);
    void SetContBassOnly(int c, int v);
    void SetContMidHighOnly(int c, int v);
    void SetContKeylock(int c, int v);
    void SetContLevel(int c, int master, const int level[3]);
    void SetContDelay(int c, int master, const int delay[3]);
    void SetContPhaseMute(int c, int masterPhaseRev, const int phaseRev[3], int masterMute,
                          const int mute[3]);
    void SetContEQ(int c, const int eq[EQ_BANDS], int gain, int bypass);
    void SetGrupLevel(int g, int master, const int level[3]);
    void SetGrupDelay(int g, int master, const int delay[3]);
    void SetGrupPhaseMute(int g, int masterPhaseRev, const int phaseRev[3], int masterMute,
                          const int mute[3]);
    void SetGrupEQ(int g, const int eq[EQ_BANDS], int gain, int bypass);
    int GetContEQBand(int c, int b) const { return m_Cont[c].eq[b]; }
    int GetContEQGain(int c) const { return m_Cont[c].eqGain; }
    int GetContEQBypass(int c) const { return m_Cont[c].eqBypass; }
    int GetGrupEQBand(int g, int b) const { return m_Grup[g].eq[b]; }
    int GetGrupEQGain(int g) const { return m_Grup[g].eqGain; }
    int GetGrupEQBypass(int g) const { return m_Grup[g].eqBypass; }

    // ---- document operations: groups, selection, solo (DocOperations.cpp) ----
    int GetGrupUsed(int g) const { return m_Grup[g].used; }
    int GetContState(int c) const { return m_Cont[c].state; }
    int GetGrupState(int g) const { return m_Grup[g].state; }
    std::string GetContName(int c) const { return m_Cont[c].name; }
    std::string GetGrupName(int g) const;
    int GetGrupCount() const;
    int IsGrupUntitled(int g) const;
    int GetSelectedCont(int& c) const;
    int GetSelectedGrup(int& g) const;
    void OnGroupAdd();
    void OnGroupDelete();
    void CopyGrup(int src, int dst);
    void ClearSelection();
    void SelectCont(int c);
    void SelectGrup(int g);
    void ToggleGrupOfCont(int c, int g);
    void ToggleContOfGrup(int c, int g);
    void SetContSolo(int c, int on);
    void SetGrupSolo(int g, int on);

    // ---- merge and sending (DocMerge.cpp, DocSend.cpp) ----
    void CalcContValues(int i);
    static void CopyContValues(ContValues src, ContValues* dst);
    void SendContAll(int i);
    void SendContGrund(int i);
    void SendContEQ(int i);
    void SendGrupAll(int g);
    void SendGrupEQ(int g);
    void SendGrupGrund(int g);
    int CountContGrundChanges(int i) const;
    int CountContEQChanges(int i) const;
    int CountContAllChanges(int i) const;
    void SendContAllSysex(int i);
    void SendContGrundSysex(int i);
    void SendContEQSysex(int i);
    void SendContGrundModified(int i);
    void SendContEQModified(int i);
    void SendContAllModified(int i);

    // ---- Expert Sub filters (DocSubFilter.cpp) ----
    int IsContSubChanged(int i) const;
    void SendContSub(int i);
    // Frequency code (0.5 Hz) of one low-pass stage: (80 + 10 x hiCut) x factor, truncated.
    static int SubFreqCode(int hiCut, float shift);
    // Q code of one low-pass stage: ((q - 0.2f) + 0.025f) / 0.05f in double, truncated.
    static int SubQCode(float q);

    // ---- program file and new program (DocFile.cpp) ----
    // Stores or loads the whole document by the archive's direction. Loading sets
    // m_bLoadOk; an archive error (file ends early) is left in the archive.
    void Serialize(CArchive& ar);
    // Opens a program file: FALSE (0) after a message when it cannot be read or loaded. What
    // is not a regular file cannot be opened; no more than PROGRAM_FILE_MAX bytes are read.
    int OnOpenDocument(const std::string& path);
    // The load of OnOpenDocument on bytes already read: FALSE after a message.
    int LoadProgram(const uint8_t* data, size_t size);
    // Saves through a temporary file renamed over `path`; clears the modified mark.
    // FALSE after the file error message; the old file then stays.
    int OnSaveDocument(const std::string& path);
    int OnNewDocument();
    int IsValid() const { return m_bValid; }

    // ---- edit sessions (DocEdit.cpp) ----
    void EditCont(int c);
    void EditGrup(int g);
    // What the controller and group dialogs start from: the record's values.
    ContDialogInit ContDialogValues(int c);
    GrupDialogInit GrupDialogValues(int g);
    void MakeContBackup(int c);
    void MakeGrupBackup(int g);
    void RestoreContGrund(int c);
    void RestoreGrupGrund(int g);
    void RestoreContEQ(int c);
    void RestoreGrupEQ(int g);
    void SetContEQBackup(int c, const int eq[EQ_BANDS], int gain, int bypass);
    void SetGrupEQBackup(int g, const int eq[EQ_BANDS], int gain, int bypass);
    // Ends of the nested equalizer dialog: OK with the accepted values, or Cancel.
    void ContEQAccepted(int c, const int eq[EQ_BANDS], int gain, int bypass);
    void ContEQCancelled(int c);
    void GrupEQAccepted(int g, const int eq[EQ_BANDS], int gain, int bypass);
    void GrupEQCancelled(int g);

    // ---- read-back and speaker matching (DocReadBack.cpp) ----
    void OnLoadControllerValues();
    // FALSE, with nothing changed, when the port is gone and no controller can answer.
    int ControllerAuslesen();
    void ReadContData(int n);
    void SetContReloadValues(int n);
    void LimitContValues(int n);
    int SelectFilter(int n, std::string name);
    void UpdateFilters();
    int TestReadFromCont();
    // The document's part of a view's program change: unless just read from the
    // controllers, match the speaker types and send every present controller.
    void RunProgramChange();

    // ---- program copy and insert (DocCopy.cpp) ----
    void OnCopyProgram();
    void OnInsertProgram();

    // ======== members in declaration order ========
    int32_t m_bAssoc[CONT_MAX][GRUP_MAX] = {};
    ContValues m_Cont[CONT_MAX];
    GrupValues m_Grup[GRUP_MAX];
    ContValues m_ContBackup;
    GrupValues m_GrupBackup;
    ContValues m_ContSend;
    int32_t m_nSavedMasterMute[CONT_MAX] = {};
    int32_t m_bLoadOk = 0;
    int32_t m_bValid = 0;
    int32_t m_bReadFromCont = 0;

private:
    // Toggles the membership of controller c in group g and marks the other side's row.
    void ToggleAssoc(int c, int g, int32_t& otherState);
    void Send(int n, const CByteArray& msg);
    void StoreLastSent(int i);

    CFennickApp& m_App;
    IDocumentHost* m_pHost = nullptr;
    IDocumentDialogs* m_pDialogs = nullptr;
    bool m_bModified = false;
};
