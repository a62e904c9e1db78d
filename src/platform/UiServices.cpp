#include "platform/UiServices.h"

#include "platform/StringTable.h"

int MessageBoxId(IUiServices& ui, unsigned id, unsigned type)
{
    return ui.MessageBox(LoadStringId(id), type);
}

void SetStatusTextId(IUiServices& ui, unsigned id)
{
    ui.SetStatusText(LoadStringId(id));
}
