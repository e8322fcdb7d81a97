/*
 * Hosts the system's browser control inside a Qt widget by playing the COM container it expects.
 * The widget makes a reference-counted Host, which creates the control, activates it in the
 * widget's window, subscribes to its events and loads a blank page to prove that it can render.
 * After that, calls go from the widget through the Host to the control, and a page's completion
 * comes back through Invoke to `on_complete`. A null `browser` marks a control that could not be
 * used, and the widget's methods then do nothing or return empty results. All of it belongs to the
 * GUI thread, whose message loop the control needs.
 */
#include "gui/web_browser_control_win.h"

#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <ocidl.h>
#include <oleidl.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <string>


namespace velmora {
namespace {

// On Windows wchar_t holds UTF-16 units, the form that BSTRs and the registry's wide calls take.
std::wstring wide(const QString& text) {
    return text.toStdWString();
}

// A BSTR for the time of a call.
class Bstr {
public:
    explicit Bstr(const QString& text) : value_(SysAllocString(wide(text).c_str())) {}
    ~Bstr() { SysFreeString(value_); }
    // A copy would free the same string twice.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return value_; }

private:
    BSTR value_;
};

// Takes the length from the BSTR itself. COM lets a null BSTR stand for an empty string, so null
// gives an empty text. The caller still has to free `value`.
QString text_of(BSTR value) {
    return value != nullptr ? QString::fromWCharArray(value, static_cast<int>(SysStringLen(value)))
                            : QString();
}

template <class T>
void release(T*& pointer) {
    // Clearing the pointer makes a second call harmless, which destroy() relies on when it runs
    // twice.
    if (pointer != nullptr) {
        pointer->Release();
        pointer = nullptr;
    }
}

}  // namespace

// The control's site in the widget's window: the few container interfaces in-place
// activation asks for, and the sink of the browser's events.
struct WebBrowserControl::Host : public IOleClientSite,
                                 public IOleInPlaceSite,
                                 public IOleInPlaceFrame,
                                 public IDispatch {
    // Null once the widget is being destroyed; the Host may live on while the control holds
    // references to it.
    WebBrowserControl* owner = nullptr;
    HWND window = nullptr;
    IOleObject* object = nullptr;
    IWebBrowser2* browser = nullptr;
    IConnectionPoint* events = nullptr;
    DWORD events_cookie = 0;
    QString problem;
    bool ole_started = false;

    // IUnknown: counted; the widget holds one reference, the control its own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        // Each COM base has its own part of the object, so the cast picks the pointer that fits
        // the interface asked for. IUnknown is answered with the same base each time, because COM
        // compares IUnknown pointers to tell whether two objects are one.
        if (id == IID_IUnknown || id == IID_IOleClientSite) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (id == IID_IOleWindow || id == IID_IOleInPlaceSite) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (id == IID_IOleInPlaceUIWindow || id == IID_IOleInPlaceFrame) {
            *out = static_cast<IOleInPlaceFrame*>(this);
        } else if (id == IID_IDispatch || id == DIID_DWebBrowserEvents2) {
            *out = static_cast<IDispatch*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local, since the member is gone after `delete this`.
        const ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    // Starts at one for the widget, whose destructor gives this reference back with Release().
    ULONG references = 1;
    virtual ~Host() = default;

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
        *container = nullptr;
        // The control stands alone, with no container object around it to enumerate or ask for
        // services.
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of the site and the frame alike)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
        *out = window;
        // The site and the frame are both the widget's window, so one answer serves both
        // interfaces.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO info) override {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();  // an interface handed out is counted; the control releases it
        *document = nullptr;
        // Position and clip are both the whole client area, so the control fills the widget from
        // its first activation.
        GetClientRect(window, position);
        GetClientRect(window, clip);
        info->fMDIApp = FALSE;
        info->hwndFrame = window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow, IOleInPlaceFrame: no menus, toolbars or status bar of its own.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE tells the control that the frame has no use for the key.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: DWebBrowserEvents2, of which only a page's completion matters.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        // Event sources call Invoke with the event's number, so no names need to be looked up.
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        // Arguments arrive in reverse order: DocumentComplete(browser, address) puts the address
        // in rgvarg[0] and the browser in rgvarg[1]. The count is checked before the array is
        // read.
        if (owner != nullptr && id == DISPID_DOCUMENTCOMPLETE && parameters != nullptr &&
            parameters->cArgs == 2 && is_top_level(parameters->rgvarg[1])) {
            // Still empty while the widget's constructor runs, and calling an empty std::function
            // would throw.
            if (owner->on_complete) {
                owner->on_complete();
            }
        }
        return S_OK;
    }

    // The event is the whole page's, not a frame's: it names the browser itself.
    bool is_top_level(const VARIANT& which) const {
        // Checked first because pdispVal may be read only when the variant's type says it holds an
        // object.
        if (which.vt != VT_DISPATCH || which.pdispVal == nullptr || browser == nullptr) {
            return false;
        }
        // Two interface pointers of one object may differ, so both sides are asked for IUnknown,
        // which COM keeps the same for an object. A page with two frames sends three completion
        // events, and only the one naming the browser itself passes.
        IUnknown* event_object = nullptr;
        IUnknown* own = nullptr;
        which.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&event_object));
        browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&own));
        const bool same = event_object != nullptr && event_object == own;
        release(event_object);
        release(own);
        return same;
    }

    // Makes, places, connects and tests the control, in that order. On false, `problem` holds the
    // reason and whatever was already made is left for destroy() to release. `window` must be set
    // beforehand.
    bool create() {
        const HRESULT ole = OleInitialize(nullptr);
        // A thread that already has OLE started gets S_FALSE, which also counts as success and
        // needs its own OleUninitialize().
        ole_started = SUCCEEDED(ole);
        HRESULT made = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                        reinterpret_cast<void**>(&object));
        if (FAILED(made) || object == nullptr) {
            // Pads the code to eight hex digits: a class that is not registered reads 0x80040154.
            problem = QStringLiteral("the WebBrowser control cannot be made (0x%1)")
                          .arg(static_cast<unsigned long>(made), 8, 16, QLatin1Char('0'));
            return false;
        }
        // The site has to be known before the activation below, during which the control asks it
        // for its window and frame.
        object->SetClientSite(static_cast<IOleClientSite*>(this));
        OleSetContainedObject(object, TRUE);
        RECT area;
        GetClientRect(window, &area);
        // Activation puts the control's own window inside `window`; the control calls back into
        // GetWindowContext() for the area.
        made = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this),
                              0, window, &area);
        if (SUCCEEDED(made)) {
            // Reuses `made`, so the check below covers both a failed activation and a missing
            // browser interface.
            made = object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
        }
        if (FAILED(made) || browser == nullptr) {
            problem = QStringLiteral("the WebBrowser control cannot be placed in the window");
            return false;
        }
        // Script errors of a page are the page's business, not a dialog for the user.
        browser->put_Silent(VARIANT_TRUE);
        IConnectionPointContainer* container = nullptr;
        // Subscribed before the first navigation. Without a connection point the control still
        // counts as made, but `on_complete` is then not called.
        if (SUCCEEDED(browser->QueryInterface(IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&container)))) {
            if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &events))) {
                // The subscription holds a reference to this Host until destroy() hands the cookie
                // back to Unadvise().
                events->Advise(static_cast<IDispatch*>(this), &events_cookie);
            }
            release(container);
        }
        return shows_pages();
    }

    // A control that cannot render (no HTML engine) makes no document even of an empty page.
    bool shows_pages() {
        // The blank page needs no network, so the outcome depends on the control alone.
        Bstr blank(QStringLiteral("about:blank"));
        browser->Navigate(blank.get(), nullptr, nullptr, nullptr, nullptr);
        QElapsedTimer waited;
        waited.start();
        READYSTATE state = READYSTATE_UNINITIALIZED;
        // Waits five seconds at most. Each round handles events for up to 20 ms and then sleeps 10
        // ms, so the thread does not spin. Timers and other events of the program can run here
        // while the widget's constructor is still on the stack.
        while (waited.elapsed() < 5000) {
            browser->get_ReadyState(&state);
            if (state == READYSTATE_COMPLETE) {
                break;
            }
            // The control loads through the window's messages; the user's clicks wait.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            QThread::msleep(10);
        }
        IDispatch* document = nullptr;
        browser->get_Document(&document);
        // The document decides, not the ready state: a slow control that already has a document
        // after the wait still passes.
        const bool shows = document != nullptr;
        release(document);
        if (!shows) {
            problem = QStringLiteral("the WebBrowser control shows no page (no HTML engine)");
        }
        return shows;
    }

    // The control takes the whole of the widget's window.
    void fill_window() {
        // Resize and show events also reach a widget whose control was not made.
        if (object == nullptr) {
            return;
        }
        IOleInPlaceObject* placed = nullptr;
        object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&placed));
        if (placed != nullptr) {
            RECT area;
            GetClientRect(window, &area);
            // SetObjectRects takes the position and the visible part; both are the full client
            // area, so nothing is clipped.
            placed->SetObjectRects(&area, &area);
            release(placed);
        }
    }

    // Undoes create() from the last step to the first, and copes with one that stopped halfway.
    // The constructor calls it after a failure and the destructor calls it again, so each step
    // checks or clears what it releases.
    void destroy() {
        if (events != nullptr) {
            // Ends the events first, so that none arrives while the control is being closed.
            events->Unadvise(events_cookie);
            release(events);
        }
        release(browser);
        if (object != nullptr) {
            // Closes without asking the site to save anything.
            object->Close(OLECLOSE_NOSAVE);
            // Makes the control drop its reference to this Host; otherwise each would keep the
            // other alive.
            object->SetClientSite(nullptr);
            release(object);
        }
        if (ole_started) {
            ole_started = false;  // once: it would undo the GUI thread's own initialisation
            // Comes last, after the COM pointers above have been released.
            OleUninitialize();
        }
    }

    // The caller owns the returned reference and must release it. Null when there is no browser,
    // no document yet, or a document that is not HTML.
    IHTMLDocument2* document() const {
        if (browser == nullptr) {
            return nullptr;
        }
        IDispatch* dispatch = nullptr;
        IHTMLDocument2* document = nullptr;
        if (SUCCEEDED(browser->get_Document(&dispatch)) && dispatch != nullptr) {
            dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
        }
        release(dispatch);
        return document;
    }

    // The field the form filler means: its name, id or title is the identifier.
    bool set_value(bool textarea, const QString& identifier, const QString& value) {
        // Walks the page's elements in document order until one both matches and accepts the
        // value. If a label and a later text input are both called "user", the label matches but
        // refuses, and the search goes on to the input. False when the page has no such field or
        // no document.
        IHTMLDocument2* page = document();
        IHTMLElementCollection* all = nullptr;
        if (page == nullptr || FAILED(page->get_all(&all)) || all == nullptr) {
            release(page);
            return false;
        }
        long count = 0;
        all->get_length(&count);
        bool done = false;
        for (long i = 0; i < count && !done; ++i) {
            VARIANT index;
            VariantInit(&index);
            // A numeric index selects by position; the empty second variant means no further
            // selection.
            index.vt = VT_I4;
            index.lVal = i;
            VARIANT none;
            VariantInit(&none);
            IDispatch* item = nullptr;
            if (FAILED(all->item(index, none, &item)) || item == nullptr) {
                // An element that cannot be fetched is skipped, not taken as the end of the page.
                continue;
            }
            IHTMLElement* element = nullptr;
            item->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element));
            if (element != nullptr && named(element, identifier)) {
                // The setters query `item` for the exact kind of field, so an element of another
                // kind returns false and leaves `done` unset.
                done = textarea ? set_textarea(item, value) : set_input(item, value);
            }
            release(element);
            release(item);
        }
        release(all);
        release(page);
        return done;
    }

    // Compares exactly, with case. An absent id or title reads as an empty text, so an empty
    // `identifier` matches such an element.
    static bool named(IHTMLElement* element, const QString& identifier) {
        BSTR id = nullptr;
        BSTR title = nullptr;
        element->get_id(&id);
        element->get_title(&title);
        VARIANT name;
        VariantInit(&name);
        Bstr attribute(QStringLiteral("name"));
        element->getAttribute(attribute.get(), 0, &name);
        // The attribute comes as a variant, which holds a string only when its type is VT_BSTR;
        // otherwise the name is not compared.
        const bool match = text_of(id) == identifier || text_of(title) == identifier ||
                           (name.vt == VT_BSTR && text_of(name.bstrVal) == identifier);
        // The getters hand over ownership of their strings, so they are freed here once the
        // comparison is done.
        SysFreeString(id);
        SysFreeString(title);
        VariantClear(&name);
        return match;
    }

    // Fills only inputs that take typed text or a file name. Buttons, check boxes and the like
    // return false, and set_value() then looks further.
    static bool set_input(IDispatch* item, const QString& value) {
        IHTMLInputElement* input = nullptr;
        if (FAILED(item->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input))) ||
            input == nullptr) {
            return false;
        }
        BSTR type = nullptr;
        input->get_type(&type);
        // Copied into a QString before the BSTR is freed, and lowered so that "TEXT" and "text"
        // are the same. An empty type counts as text, the HTML default.
        const QString kind = text_of(type).toLower();
        SysFreeString(type);
        bool done = false;
        if (kind == QStringLiteral("text") || kind == QStringLiteral("password") ||
            kind == QStringLiteral("file") || kind.isEmpty()) {
            Bstr text(value);
            done = SUCCEEDED(input->put_value(text.get()));
        }
        release(input);
        return done;
    }

    // The same contract as set_input(): false when the element is not a textarea or refuses the
    // text.
    static bool set_textarea(IDispatch* item, const QString& value) {
        IHTMLTextAreaElement* area = nullptr;
        if (FAILED(item->QueryInterface(IID_IHTMLTextAreaElement, reinterpret_cast<void**>(&area))) ||
            area == nullptr) {
            return false;
        }
        Bstr text(value);
        const bool done = SUCCEEDED(area->put_value(text.get()));
        release(area);
        return done;
    }

    // Tab, Enter and the editing keys reach the page's fields through the control's own
    // accelerator translation, before Qt sees them.
    struct Keys : QAbstractNativeEventFilter {
        // Set by the widget's constructor before the filter is installed; nativeEventFilter() uses
        // it unchecked.
        Host* host = nullptr;
        bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
            // For Qt's Windows event messages this pointer is a MSG.
            MSG* msg = static_cast<MSG*>(message);
            // Only keyboard messages for windows inside this widget's are offered to the control;
            // keys typed into the program's other fields go on to Qt as usual.
            if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || host->object == nullptr ||
                !IsChild(host->window, msg->hwnd)) {
                return false;
            }
            IOleInPlaceActiveObject* active = nullptr;
            host->object->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active));
            // S_OK means that the control used the key. Returning true then keeps Qt from handling
            // it a second time; any other answer lets it through.
            const bool taken = active != nullptr && active->TranslateAccelerator(msg) == S_OK;
            release(active);
            return taken;
        }
    } keys;
};

WebBrowserControl::WebBrowserControl(QWidget* parent) : QWidget(parent), host_(new Host) {
    // The control needs a real window of this widget's own to sit in. The two attributes after it,
    // with the null paint engine, keep Qt from drawing over the control.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    host_->owner = this;
    // winId() makes the native window if there is none yet, and create() needs its handle.
    host_->window = reinterpret_cast<HWND>(winId());
    if (!host_->create()) {  // the windows say why, and open their page elsewhere
        // Releases what was made but keeps `problem`, which the widget still reports. The cleared
        // `browser` is what makes usable() false.
        host_->destroy();
        host_->object = nullptr;
        host_->browser = nullptr;
        return;
    }
    host_->keys.host = host_;
    // Installed only for a working control; the destructor uses the same condition to remove it.
    QCoreApplication::instance()->installNativeEventFilter(&host_->keys);
}

WebBrowserControl::~WebBrowserControl() {
    if (host_->browser != nullptr) {
        // The filter is a member of the Host, so it must leave the application's list before the
        // Host can be deleted.
        QCoreApplication::instance()->removeNativeEventFilter(&host_->keys);
    }
    on_complete = nullptr;
    host_->owner = nullptr;  // an event the control still sends reaches no widget
    host_->destroy();
    // Gives up the widget's reference. The Host deletes itself now, or later when the control
    // releases its last one.
    host_->Release();
}

// Settled in the constructor: `browser` stays set only if create() succeeded.
bool WebBrowserControl::usable() const {
    return host_->browser != nullptr;
}

QString WebBrowserControl::problem() const {
    return host_->problem;
}

void WebBrowserControl::navigate(const QString& address) {
    if (host_->browser == nullptr) {
        return;
    }
    Bstr url(address);
    // Returns before the page is loaded; `on_complete` tells when it is there, so fields should be
    // filled only after that.
    host_->browser->Navigate(url.get(), nullptr, nullptr, nullptr, nullptr);
}

QString WebBrowserControl::location() const {
    if (host_->browser == nullptr) {
        return {};
    }
    BSTR url = nullptr;
    // The control allocates the string, so it is copied out and then freed here.
    host_->browser->get_LocationURL(&url);
    const QString text = text_of(url);
    SysFreeString(url);
    return text;
}

bool WebBrowserControl::set_input_value(const QString& identifier, const QString& value) {
    // Also false for an unusable control, because document() then gives null.
    return host_->set_value(false, identifier, value);
}

bool WebBrowserControl::set_textarea_value(const QString& identifier, const QString& value) {
    return host_->set_value(true, identifier, value);
}

void WebBrowserControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    host_->fill_window();
}

void WebBrowserControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fits the control again on showing, so that it matches the window's size even if no resize
    // comes with it.
    host_->fill_window();
}

// Writes one registry value named after the running program. On a failure it returns quietly, and
// the pages keep the mode they would have had.
void use_ie11_document_mode() {
    // The value is the program's file name, the data the IE version's mode (11001: IE 11 edge).
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Zero means failure, and a result of MAX_PATH means that the path was cut off, which would
    // give a wrong file name.
    if (n == 0 || n >= MAX_PATH) {
        return;
    }
    std::wstring name(path, n);
    // For C:\Tools\app.exe the last separator is at 8, so the name starts at 9: app.exe. With no
    // separator, npos + 1 wraps to 0 and the whole text is kept.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    HKEY key = nullptr;
    // Opens the key, or creates it if absent. The current user's branch needs no administrator
    // rights, and only the right to set values is requested.
    if (RegCreateKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                        L"FEATURE_BROWSER_EMULATION",
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    const DWORD mode = 11001;
    // Replaces an earlier value of the same name, so running it at each start is harmless.
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
    RegCloseKey(key);
}

}  // namespace velmora
