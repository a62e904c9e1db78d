#pragma once
// Shared fixture of the document tests: the chain rig (ChainRig), offline until a test goes
// online, and a document with a recording host and scripted dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChainRig.h"
#include "HexMessages.h"
#include "document/FennickDoc.h"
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

struct DocFixture : ::testing::Test, ChainRig {
    RecordingHost host;
    ScriptedDialogs dialogs;
    CFennickDoc doc{app};

    DocFixture();
    // Every message the test sent was taken and acknowledged by its controller.
    void TearDown() override { ExpectAllAcknowledged(); }
    // The messages written since the last call, as hex.
    std::vector<std::string> Sent();
    // A document with the defaults of a new program.
    void Defaults();
};
