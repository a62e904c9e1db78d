#include "DocFixture.h"

#include <cstdio>

std::vector<CByteArray> SplitMessages(const std::vector<uint8_t>& bytes)
{
    std::vector<CByteArray> out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t len = 1;
        if (bytes[i] == 0xF0) {
            while (i + len < bytes.size() && bytes[i + len - 1] != 0xF7)
                ++len;
        } else if ((bytes[i] & 0xF0) == 0x80) {
            len = 3;
        } else if ((bytes[i] & 0xF0) == 0xC0) {
            len = 2;
        }
        len = std::min(len, bytes.size() - i);
        out.emplace_back(bytes.begin() + i, bytes.begin() + i + len);
        i += len;
    }
    return out;
}

std::string Hex(const CByteArray& msg)
{
    std::string s;
    char buf[4];
    for (uint8_t b : msg) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        if (!s.empty())
            s += ' ';
        s += buf;
    }
    return s;
}

std::vector<std::string> HexMessages(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> out;
    for (const CByteArray& m : SplitMessages(bytes))
        out.push_back(Hex(m));
    return out;
}

DocFixture::DocFixture()
{
    app.InitDefaults();
    link.AddPort(chain);
    app.SetSerialLink(&link);
    app.m_nFileVersion = 2;
    app.m_bOnline = 0;  // offline until a test says otherwise
    doc.SetHost(&host);
    doc.SetDialogs(&dialogs);
    // Sub configuration defaults: Q and factor of each stage.
    const float q[6] = {0.8f, 2.0f, 0.6f, 0.8f, 0.6f, 2.2f};
    const float shift[6] = {0.9f, 0.93f, 0.67f, 1.1f, 0.67f, 0.96f};
    for (int k = 0; k < 6; ++k) {
        app.m_fSubQ[k] = q[k];
        app.m_fSubShift[k] = shift[k];
    }
}

void DocFixture::Online(std::initializer_list<int> present)
{
    GoOnlineOnChain(app, link, chain, present);
}

void DocFixture::TearDown()
{
    clock.Advance(0);  // the answers due by now
    for (int n = 0; n < CONT_MAX; ++n) {
        EXPECT_EQ(app.IsContWaiting(n), 0) << "unacknowledged command of controller " << n + 1;
        EXPECT_EQ(app.m_bRemoved[n], 0) << "message to channel " << n + 1 << " came back";
    }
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
