// The About menu's web links: each opens its address in the default browser.
#include "browser_launcher.h"
#include "main_form.h"
#include "web_links.h"

namespace app {

void TMainForm::LinkItem1Click(forms::MenuItem&) { OpenUrlInBrowser(Handle(), kLinkItem1Address); }
void TMainForm::LinkItem2Click(forms::MenuItem&) { OpenUrlInBrowser(Handle(), kLinkItem2Address); }
void TMainForm::LinkItem3Click(forms::MenuItem&) { OpenUrlInBrowser(Handle(), kLinkItem3Address); }

}  // namespace app
