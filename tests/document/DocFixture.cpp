/*
 * Sets up each document test: file version 2, offline, and a document wired to the recording host
 * and the scripted dialogs.
 */
#include "DocFixture.h"

DocFixture::DocFixture()
{
    app.m_nFileVersion = 2;
    app.m_bOnline = 0;  // offline until a test says otherwise
    doc.SetHost(&host);
    doc.SetDialogs(&dialogs);
}

std::vector<std::string> DocFixture::Sent()
{
    return HexMessages(link.TakeBytes());
}

void DocFixture::Defaults()
{
    doc.LoadContDefault();
    doc.m_bValid = 1;
}
