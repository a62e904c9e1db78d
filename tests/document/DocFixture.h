#pragma once
// Shared fixture of the document tests: an application with the simulated chain behind its
// port (offline until a test goes online), a document with a recording host and scripted
// dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeUiServices.h"
#include "RigClock.h"
#include "SimLink.h"
#include "document/FennickDoc.h"
#include "link/FennickApp.h"
#include "platform/Settings.h"
#include "platform/Trace.h"

class RecordingHost : public IDocumentHost {
public:
    void UpdateAllViews(int hint) override { hints.push_back(hint); }
    void ModifiedChanged(bool modified) override { modifiedChanges.push_back(modified); }
    void ProgramChangeOfFirstView(CFennickDoc& doc) override
    {
        ++programChanges;
        doc.RunProgramChange();
    }
    void SetWaitCursor(bool on) override { waitCursor.push_back(on); }
    std::vector<int> hints;
    std::vector<bool> modifiedChanges;
    std::vector<bool> waitCursor;
    int programChanges = 0;
};

class ScriptedDialogs : public IDocumentDialogs {
public:
    std::function<int(ContDialogInit&)> cont;
    std::function<int(GrupDialogInit&)> grup;
    std::function<int(int&)> neuesProgramm;
    int DoModalCont(ContDialogInit& init) override { return cont ? cont(init) : IDCANCEL; }
    int DoModalGruppe(GrupDialogInit& init) override { return grup ? grup(init) : IDCANCEL; }
    int DoModalNeuesProgramm(int& choice) override
    {
        return neuesProgramm ? neuesProgramm(choice) : IDCANCEL;
    }
};

// Splits a byte stream into messages: SysEx, three-byte and two-byte commands.
std::vector<CByteArray> SplitMessages(const std::vector<uint8_t>& bytes);
// "F0 00 02 ..." (upper-case hex, blank-separated).
std::string Hex(const CByteArray& msg);
// Each message as Hex, in order.
std::vector<std::string> HexMessages(const std::vector<uint8_t>& bytes);

struct DocFixture : ::testing::Test {
    StepClock clock;
    MemorySettings settings;
    FakeUiServices ui;
    CFennickApp app{clock, settings, ui};
    SimChain chain;
    SimLink link{app, clock};
    RecordingHost host;
    ScriptedDialogs dialogs;
    CFennickDoc doc{app};

    DocFixture();
    // Every message the test sent was taken and acknowledged by its controller.
    void TearDown() override;
    // Online with the given controllers in the chain and present.
    void Online(std::initializer_list<int> present);
    // The messages written since the last call, as hex.
    std::vector<std::string> Sent();
    // A document with the defaults of a new program.
    void Defaults();
};
