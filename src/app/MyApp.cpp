#include <wx/app.h>

#include "ui/AppTitle.h"
#include "ui/MyFrame.h"

class MyApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new MyFrame(wxString::FromUTF8(kAppTitle), wxPoint(200, 40), wxSize(1280, 800));
        frame->Show(true);
        return true;
    }
};

wxIMPLEMENT_APP(MyApp);
