/*
 * Checks that the Tab key moves the focus through each dialog's controls in the expected order and
 * wraps back to the first. The fixture's TabCycle shows a dialog, gives the focus to the dialog
 * itself, presses Tab once per control plus once more, and records each focused control's object
 * name read as a number. Range and Join build the expected id lists. The test first puts the app
 * and document into states that enable the controls, then builds each dialog from its row and
 * compares the recorded cycle with the row's ids.
 */
#include <QDialog>
#include <QTest>
#include <functional>
#include <memory>

#include "DialogTestFixture.h"
#include "dialogs/DialogCont.h"
#include "dialogs/DialogEquipment.h"
#include "dialogs/DialogGraf.h"
#include "dialogs/DialogGruppe.h"
#include "dialogs/DialogNeuesProgramm.h"
#include "shell/AboutDlg.h"

namespace {

// Builds on DialogFixture, whose app, doc and Online the test below uses.
struct TabOrderTest : DialogFixture {
    // The ids of the controls that Tab visits, from the dialog itself (no control has the
    // focus) round to the first control again.
    static std::vector<int> TabCycle(QDialog* dialog, size_t controls)
    {
        ShowActive(dialog);
        dialog->setFocus(Qt::OtherFocusReason);
        std::vector<int> ids;
        // Runs controls + 1 times: one press per control and one more that must wrap. With 3 ids
        // it makes 4 presses and records 4 ids.
        for (size_t i = 0; i <= controls; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // On the first press no control has the focus yet, so the key goes to the dialog.
            QTest::keyClick(focus ? focus : dialog, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            // A focused widget whose object name is not a number, or no focused widget at all, is
            // recorded as 0.
            ids.push_back(focus ? focus->objectName().toInt() : 0);
        }
        dialog->hide();
        return ids;
    }
};

// Both ends are included, so Range(1049, 1052) gives four ids, 1049 to 1052. If first is greater
// than last, the list is empty.
std::vector<int> Range(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Concatenates the parts in the order they are given, so the ranges and the literal lists keep
// their tab order.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> ids;
    for (const auto& part : parts)
        ids.insert(ids.end(), part.begin(), part.end());
    return ids;
}

} // namespace

// Tab visits the controls in the order of the dialog's template; disabled and hidden ones
// are passed over, so every control is enabled here. A radio group is one stop, at its
// checked button (Expert Sub only; Load Controller Values).
TEST_F(TabOrderTest, EveryDialogTabsInTemplateOrder)
{
    Online({});
    app.m_bAutoSend = 0;  // Send enabled
    app.SetEQCopied();    // Insert EQ enabled
    doc.m_Cont[0].expertSub = 1;  // the Hi Cut lists enabled
    struct Row {
        const char* dialog;
        std::function<std::unique_ptr<QDialog>()> make;
        std::vector<int> ids;
    } rows[] = {
        {"controller",
         [this] {
             auto dlg = std::make_unique<CDialogCont>();
             dlg->Fill(doc.ContDialogValues(0));
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         Join({Range(1049, 1052), Range(1062, 1065), Range(1043, 1046), Range(1057, 1060),
               Range(1053, 1056),
               {1070, 1048, 1114, 1061, 1117, 1112, 1118, 1076, 1097, 1115,
                1004, 1005, IDOK, IDCANCEL}})},
        {"group",
         [this] {
             auto dlg = std::make_unique<CDialogGruppe>();
             dlg->Fill(doc.GrupDialogValues(0));
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         Join({Range(1071, 1074), Range(1081, 1084), Range(1039, 1042), Range(1085, 1088),
               Range(1089, 1092), {1136, 1047, 1003, 1006, IDOK, IDCANCEL}})},
        {"equalizer",
         [this] {
             auto dlg = std::make_unique<CDialogGraf>();
             dlg->m_pDoc = &doc;
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         Join({Range(1010, 1037), {1107, 1105, 1106, 1007, 1134, 1135, IDOK, IDCANCEL}})},
        {"new program",
         [] {
             auto dlg = std::make_unique<CDialogNeuesProgramm>();
             dlg->UpdateControls();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         {1001, IDOK, IDCANCEL}},
        {"add equipment",
         [this] {
             auto dlg = std::make_unique<CDialogEquipment>(app);
             dlg->m_bContSelected = 1;
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         {IDOK, 1096, 1099, 1103, 1100, 1104, 1093, 1102, 1094, 1095}},  // 1101 is disabled
        {"reload equipment",
         [this] {
             auto dlg = std::make_unique<CDialogReloadEquipment>(app);
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         {IDOK, 1098, 1116}},
        {"sub configuration",
         [this] {
             auto dlg = std::make_unique<CDialogSubConfig>(app);
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         Join({Range(1119, 1124), {1126, 1127, 1128, 1129, 1130, 1125, 1132, 1131, IDOK,
                                   IDCANCEL}})},
        {"about", [] { return std::make_unique<CAboutDlg>("", ""); }, {IDOK}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dialog);
        // Each dialog is filled and initialised inside its own lambda, so TabCycle only shows it.
        std::unique_ptr<QDialog> dialog = r.make();
        std::vector<int> expected = r.ids;
        // After every control has been visited once, one more Tab must land on the first id again.
        // This needs at least one id per row, which each row has.
        expected.push_back(r.ids.front());  // round again
        // Passing ids.size() makes TabCycle record exactly as many ids as expected now holds.
        EXPECT_EQ(TabCycle(dialog.get(), r.ids.size()), expected);
    }
}
