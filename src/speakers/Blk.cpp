#include "link/FennickApp.h"

int CFennickApp::LoadBlk(const std::string&, int) { return 0; }
void CFennickApp::StoreBlk(const uint8_t*, int) {}
void CFennickApp::StoreBlk(const CByteArray& image, int length)
{
    StoreBlk(image.data(), length < (int)image.size() ? length : (int)image.size());
}
int CFennickApp::AppendBlk(const std::string&) { return 0; }
int CFennickApp::InsertBlk(const std::string&, int) { return 0; }
void CFennickApp::RemoveBlk(int) {}
void CFennickApp::MoveBlk(int, int) {}
std::string CFennickApp::GetBlkName(int k) const { return m_strBlkName[k]; }
std::string CFennickApp::GetContFilterName(int n, int k) const
{
    std::lock_guard<std::mutex> guard(m_FilterLock);
    return m_strContFilter[n][k];
}
void CFennickApp::ReadBlkIni() {}
void CFennickApp::WriteBlkIni() {}
void CFennickApp::ReadSubCfgDat() {}
void CFennickApp::WriteSubCfgDat() {}
int CFennickApp::UpdateContBlk(int) { return 0; }
void CFennickApp::SendContBlk(int, int) {}
void CFennickApp::ReloadBlk(int, int) {}
