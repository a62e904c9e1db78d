// Program copy into the application's buffer and insert into this program.
#include "document/FennickDoc.h"
#include "link/FennickApp.h"

// Copies every record and association row into the application's copy buffer but keeps each
// buffered record's own state field, so selection marks are not carried into the buffer.
void CFennickDoc::OnCopyProgram()
{
    for (int c = 0; c < CONT_MAX; ++c) {
        for (int g = 0; g < GRUP_MAX; ++g)
            m_App.m_bCopyAssoc[c][g] = m_bAssoc[c][g];
        const int32_t contState = m_App.m_CopyCont[c].state;
        m_App.m_CopyCont[c] = m_Cont[c];
        m_App.m_CopyCont[c].state = contState;
        const int32_t grupState = m_App.m_CopyGrup[c].state;
        m_App.m_CopyGrup[c] = m_Grup[c];
        m_App.m_CopyGrup[c].state = grupState;
    }
    m_App.SetProgramCopied();
}

void CFennickDoc::OnInsertProgram()
{
    for (int i = 0; i < CONT_MAX; ++i) {
        for (int g = 0; g < GRUP_MAX; ++g)
            m_bAssoc[i][g] = m_App.m_bCopyAssoc[i][g];
        m_Cont[i] = m_App.m_CopyCont[i];
        // Inserted records arrive unselected; the first view is told of the program change before
        // all views are laid out again.
        m_Cont[i].state = 0;
        m_Grup[i] = m_App.m_CopyGrup[i];
        m_Grup[i].state = 0;
    }
    if (m_pHost)
        m_pHost->ProgramChangeOfFirstView(*this);
    UpdateAllViews(HINT_LAYOUT);
    SetModifiedFlag();
}
