/*
 * Holds the CLIPBOARD selection on a thread and X connection of its own and answers other
 * programs' requests for the text. offer() queues a text and wakes the thread through an eventfd;
 * the thread obtains a server timestamp, takes the selection and settles the caller's promise.
 * Small answers go out in one property, large ones piece by piece as the reader deletes each. The
 * mutex guards the offer queue and the stop flag, and two atomics publish state to other threads.
 * On destruction the thread tries to hand the text to a clipboard manager, then closes its
 * connection.
 */
#include "backends/x11_clipboard_owner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/utf8.h"

// X11 headers define words such as Always and None as macros: after our own headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "backends/x11_error_trap.h"

namespace varnel::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLogTarget = "varnel::platform::clipboard";
// How long a caller waits for the service thread to take the clipboard.
constexpr auto kAnswerWait = std::chrono::seconds(5);
// One INCR piece. Readers take a piece per round trip; on 10 MB pastes, pieces
// of 256 KiB were read as fast as 1 MiB ones or faster, and 4 MiB ones at half
// the speed (the server copies each property whole).
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
// A MULTIPLE request names at most this many (target, property) pairs.
constexpr long kMaxMultiplePairs = 256;

// The text held on the clipboard. Only the service thread touches it.
struct Text {
    std::string utf8;
    // Filled on the first request for it and then kept, since transfers go on reading from it.
    std::optional<std::string> latin1;

    // Latin-1 for STRING and TEXT: characters past U+00FF (and ill-formed bytes)
    // become '?'.
    const std::string& as_latin1() {
        if (latin1) return *latin1;
        std::string out;
        out.reserve(utf8.size());
        std::size_t pos = 0;
        while (pos < utf8.size()) {
            auto byte = static_cast<unsigned char>(utf8[pos]);
            if (byte < 0x80) {
                out.push_back(static_cast<char>(byte));
                ++pos;
                continue;
            }
            // decode_next moves pos past what it read. The bytes C3 A9 (U+00E9) become the single
            // byte E9; the three bytes of U+20AC become one '?'.
            char32_t cp = base::utf8::decode_next(utf8, pos);
            out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        }
        latin1 = std::move(out);
        return *latin1;
    }
};

// X timestamps are 32-bit milliseconds that wrap around.
bool not_before(Time a, Time b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a - b)) >= 0; }

}  // namespace

// Outlives the service thread: open() and the destructor join the thread before this goes, so the
// thread can work on a plain pointer.
struct X11ClipboardOwner::Impl {
    // The caller of offer() waits on `taken`. on_stamp settles it with the outcome, and close
    // settles those still left.
    struct Offer {
        std::shared_ptr<Text> text;
        std::promise<ServiceResult<void>> taken;
    };

    // An answer going out in pieces: the reader deletes the property to ask for
    // the next one, and an empty piece ends it.
    struct Transfer {
        Window requestor = None;
        Atom property = None;
        Atom type = None;
        // A share of its own, so a reader halfway through still gets the rest of the old text
        // after a new offer or the loss of the clipboard.
        std::shared_ptr<Text> text;
        bool latin1 = false;
        std::size_t offset = 0;
        // When the latest piece, or the opening INCR answer, was written; a reader is judged
        // stalled from here.
        Clock::time_point last;

        // serve calls as_latin1 before it starts a Latin-1 transfer, so the optional holds a
        // value.
        const std::string& bytes() const { return latin1 ? *text->latin1 : text->utf8; }
    };

    Options options;
    int wake_fd = -1;
    std::thread thread;

    std::mutex mutex;
    std::deque<Offer> offers;
    bool stopping = false;

    // Written by the service thread, read by owns_clipboard and transfers_in_progress on other
    // threads.
    std::atomic<bool> owns{false};
    std::atomic<std::size_t> transfer_count{0};

    // Service thread only.
    Display* display = nullptr;
    Window window = None;
    std::size_t piece_bytes = kPieceBytes;
    Atom clipboard = None, manager = None, save_targets = None, stamp = None, targets = None, multiple = None,
         timestamp = None, incr = None, utf8 = None, utf8_mime = None, plain = None, text_target = None;
    std::shared_ptr<Text> current;  // null while the clipboard is not ours
    // The server time at which we took the clipboard. Requests dated earlier are refused, and
    // TIMESTAMP is answered with it.
    Time owned_since = CurrentTime;
    // Offers out of the queue that wait for the server's time. One request for the time serves
    // them all, and time_asked keeps a second from going out meanwhile.
    std::vector<Offer> awaiting_time;
    bool time_asked = false;
    // Counts the time notices, so that hand_over can tell a new one from those before.
    std::uint64_t stamps = 0;
    Time latest_stamp = CurrentTime;
    bool handed_over = false;
    std::vector<Transfer> transfers;

    ~Impl() {
        if (wake_fd >= 0) ::close(wake_fd);
    }

    void wake() {
        std::uint64_t one = 1;
        // The eventfd keeps its count, so a wake-up sent before the thread reaches poll is not
        // lost. A write that fails because the counter is full does no harm: the descriptor is
        // readable already.
        [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
    }

    bool stop_requested() {
        std::lock_guard guard(mutex);
        return stopping;
    }

    // --- Taking the clipboard -------------------------------------------------

    // The server's time comes with the notice of a change to our own window's
    // property; ownership taken at CurrentTime could be refused wrongly later.
    void ask_time() {
        if (time_asked) return;
        // Appending zero bytes leaves the property as it was but still raises the PropertyNotify
        // that carries the time.
        XChangeProperty(display, window, stamp, stamp, 8, PropModeAppend, nullptr, 0);
        time_asked = true;
    }

    void take_offers() {
        std::deque<Offer> batch;
        {
            std::lock_guard guard(mutex);
            // Emptied in one swap, so callers of offer() do not wait for the lock during X round
            // trips.
            batch.swap(offers);
        }
        if (batch.empty()) return;
        for (auto& offer : batch) awaiting_time.push_back(std::move(offer));
        ask_time();
    }

    void on_stamp(Time time) {
        time_asked = false;
        latest_stamp = time;
        ++stamps;
        std::vector<Offer> batch;
        batch.swap(awaiting_time);
        // Taken in order, so the last offer stays: with A and B waiting, both callers are told of
        // success and B is on the clipboard.
        for (auto& offer : batch) {
            XSetSelectionOwner(display, clipboard, window, time);
            // XSetSelectionOwner does not report a refusal; the server ignores a time older than
            // the current owner's. Asking who owns the selection is how we find out.
            if (XGetSelectionOwner(display, clipboard) == window) {
                current = std::move(offer.text);
                owned_since = time;
                owns = true;
                offer.taken.set_value({});
            } else {
                offer.taken.set_value(service_error("another program kept the clipboard"));
            }
        }
    }

    void on_selection_clear(const XSelectionClearEvent& event) {
        // A notice from before we took the clipboard again says nothing now.
        if (event.selection != clipboard || XGetSelectionOwner(display, clipboard) == window) return;
        // Transfers under way hold their own share of the text and run on.
        current.reset();
        owns = false;
    }

    // --- Answering requests ---------------------------------------------------

    void on_request(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // None tells the reader that it is refused; it stays unless an answer has been stored
        // below.
        reply.property = None;
        // Readers of old put the answer where the target says.
        Atom property = request.property == None ? request.target : request.property;
        // A request dated before our ownership was meant for an earlier owner. The comparison
        // survives the wrap: with owned_since 0xFFFFFFF0 and a request at 0x10 the difference is
        // 0x20, so the request is later.
        bool ours = current && request.selection == clipboard &&
                    (request.time == CurrentTime || not_before(request.time, owned_since));
        if (ours) {
            // MULTIPLE reads its list of pairs from the property, so here the target cannot stand
            // in for one that is None.
            bool served = request.target == multiple
                              ? request.property != None && serve_multiple(request.requestor, request.property)
                              : serve(request.requestor, request.target, property);
            if (served) reply.property = property;
        }
        // Sent after the property is written, since the reader fetches it on this notice. With an
        // empty event mask the event goes to the client that created the window.
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    }

    // Puts the answer for `target` in the requestor's property; false when the
    // target is not one we serve.
    bool serve(Window requestor, Atom target, Atom property) {
        if (target == targets) {
            // Xlib takes format 32 data as an array of longs, even where a long has 64 bits. Atom
            // is an unsigned long, so the array can be passed as it is.
            Atom offered[] = {utf8, utf8_mime, plain, XA_STRING, text_target, targets, multiple, timestamp};
            XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), std::size(offered));
            return true;
        }
        if (target == timestamp) {
            long time = static_cast<long>(owned_since);
            XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&time), 1);
            return true;
        }
        bool latin1 = target == XA_STRING || target == text_target;
        if (!latin1 && target != utf8 && target != utf8_mime && target != plain) return false;
        // TEXT leaves the encoding to the owner: it gets the STRING answer.
        Atom type = latin1 ? XA_STRING : target;
        const std::string& bytes = latin1 ? current->as_latin1() : current->utf8;
        // A text of exactly piece_bytes still goes out whole; one byte more starts a transfer.
        if (bytes.size() <= piece_bytes) {
            XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            return true;
        }
        start_transfer(Transfer{requestor, property, type, current, latin1, 0, Clock::now()});
        return true;
    }

    // Serves a list of (target, property) pairs, each like a request of its own, and writes the
    // list back with the failures marked.
    bool serve_multiple(Window requestor, Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, two for each pair. A longer list leaves `after` above
        // zero and is refused as a whole.
        if (XGetWindowProperty(display, requestor, property, 0, 2 * kMaxMultiplePairs, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) != Success) {
            return false;
        }
        std::vector<long> pairs;
        if (data != nullptr && format == 32 && after == 0) {
            auto* longs = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
            // An odd item at the end is dropped: five items give two pairs.
            pairs.assign(longs, longs + items - items % 2);
        }
        if (data != nullptr) XFree(data);
        if (pairs.empty()) return false;
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            auto target = static_cast<Atom>(pairs[i]);
            auto into = static_cast<Atom>(pairs[i + 1]);
            // None in place of the property shows the reader which pairs failed; the others are
            // served all the same.
            if (into == None || target == multiple || !serve(requestor, target, into)) pairs[i + 1] = None;
        }
        XChangeProperty(display, requestor, property, type, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
        return true;
    }

    // --- Answers in pieces ----------------------------------------------------

    bool watching(Window requestor) const {
        return std::ranges::any_of(transfers, [&](const Transfer& t) { return t.requestor == requestor; });
    }

    void start_transfer(Transfer transfer) {
        // A new request for the same window and property replaces the old transfer. With both
        // kept, a delete could not be matched to one of them.
        std::erase_if(transfers, [&](const Transfer& t) {
            return t.requestor == transfer.requestor && t.property == transfer.property;
        });
        // Before the INCR answer, so that the reader's first delete is seen; the
        // window's end tells of a reader gone.
        if (!watching(transfer.requestor)) {
            XSelectInput(display, transfer.requestor, PropertyChangeMask | StructureNotifyMask);
        }
        // The INCR value tells the reader the least size to expect, so capping it at 32 bits is
        // allowed.
        long size = static_cast<long>(std::min<std::size_t>(transfer.bytes().size(), 0xFFFFFFFFu));
        XChangeProperty(display, transfer.requestor, transfer.property, incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        transfers.push_back(std::move(transfer));
        transfer_count = transfers.size();
    }

    // Removes the transfers that `which` picks and stops watching windows that have none left.
    // With window_gone the window no longer exists, and selecting events on it would only raise an
    // X error.
    void end_transfers(const std::function<bool(const Transfer&)>& which, bool window_gone) {
        std::vector<Window> ended;
        std::erase_if(transfers, [&](const Transfer& t) {
            if (!which(t)) return false;
            ended.push_back(t.requestor);
            return true;
        });
        transfer_count = transfers.size();
        if (window_gone) return;
        for (Window requestor : ended) {
            if (watching(requestor)) continue;
            // When we read our own text the requestor may be our own window. It must keep
            // PropertyChangeMask, or the time notices would stop and no later offer could be
            // taken.
            XSelectInput(display, requestor, requestor == window ? PropertyChangeMask : NoEventMask);
        }
    }

    // The reader took the last piece: the next one, or the empty end.
    void on_property_deleted(Window requestor, Atom property) {
        auto it = std::ranges::find_if(
            transfers, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        if (it == transfers.end()) return;
        const std::string& bytes = it->bytes();
        // The delete of the INCR answer asks for the first piece. With pieces of 256 KiB, a text
        // of 600 KiB goes out as 256, 256 and 88 KiB, then as an empty piece.
        std::size_t size = std::min(piece_bytes, bytes.size() - it->offset);
        XChangeProperty(display, requestor, property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data() + it->offset), static_cast<int>(size));
        it->offset += size;
        it->last = Clock::now();
        if (size == 0) {
            // The test uses the parameters and not `it`, because the erase moves the elements.
            // `it` and `bytes` are not valid after this call.
            end_transfers([&](const Transfer& t) { return t.requestor == requestor && t.property == property; },
                          false);
        }
    }

    // The moment the first transfer will count as stalled; nullopt without transfers, which sets
    // no limit on the poll.
    std::optional<Clock::time_point> next_stall() const {
        std::optional<Clock::time_point> first;
        for (const auto& t : transfers) {
            auto at = t.last + options.stalled_reader;
            if (!first || at < *first) first = at;
        }
        return first;
    }

    // A reader that stops reading but keeps its window sends no DestroyNotify; without this its
    // transfer would hold the text for ever.
    void drop_stalled() {
        auto now = Clock::now();
        end_transfers([&](const Transfer& t) { return now - t.last >= options.stalled_reader; }, false);
    }

    // --- The loop -------------------------------------------------------------

    void handle(XEvent& event) {
        switch (event.type) {
            case SelectionRequest:
                on_request(event.xselectionrequest);
                break;
            case SelectionClear:
                on_selection_clear(event.xselectionclear);
                break;
            case SelectionNotify:
                // The manager's answer ends the wait in hand_over whether it saved the text or
                // refused.
                if (event.xselection.requestor == window && event.xselection.selection == manager) handed_over = true;
                break;
            case PropertyNotify:
                if (event.xproperty.window == window && event.xproperty.atom == stamp) {
                    on_stamp(event.xproperty.time);
                } else if (event.xproperty.state == PropertyDelete) {
                    on_property_deleted(event.xproperty.window, event.xproperty.atom);
                }
                break;
            case DestroyNotify: {
                Window gone = event.xdestroywindow.window;
                // StructureNotifyMask, selected in start_transfer, brings this event for readers'
                // windows.
                end_transfers([&](const Transfer& t) { return t.requestor == gone; }, true);
                break;
            }
            default:
                break;
        }
    }

    void handle_pending_events() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            try {
                handle(event);
            } catch (const std::exception& e) {
                // A request we cannot answer (memory, say) is refused by its silence;
                // the reader gives up on its own wait.
                log::warn(kLogTarget, "A clipboard request failed: {}", e.what());
            }
        }
    }

    // Serves requests until `done` holds or `deadline` passes.
    void serve_until(const std::function<bool()>& done, std::optional<Clock::time_point> deadline) {
        while (true) {
            take_offers();
            handle_pending_events();
            // Tested after the pending events and before the poll, so a condition those events
            // fulfilled ends the loop without another wait.
            if (done()) return;
            drop_stalled();
            auto until = next_stall();
            // The nearer of the two times limits the poll. With neither, the timeout stays -1 and
            // only X traffic or a wake-up ends it.
            if (deadline && (!until || *deadline < *until)) until = deadline;
            int timeout = -1;
            if (until) {
                // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would poll with a
                // timeout of 0 again and again until the time came.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
                if (deadline && Clock::now() >= *deadline) return;
                // The cap keeps the value within an int; waking early costs one more round of the
                // loop.
                timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
            }
            // poll knows nothing of Xlib's output buffer, so requests left there would not reach
            // the server while we wait.
            XFlush(display);
            // Xlib reads events while it waits to write a large piece: those are
            // queued already and would never wake the poll.
            if (XEventsQueued(display, QueuedAlready) > 0) continue;
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
            ::poll(fds, 2, timeout);
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                // Resets the count to zero; otherwise each later poll would return at once.
                [[maybe_unused]] auto n = ::read(wake_fd, &count, sizeof count);
            }
        }
    }

    // A clipboard manager keeps the text once we are gone, if there is one: it
    // asks us for the text before answering.
    void hand_over() {
        if (!current || XGetSelectionOwner(display, clipboard) != window) return;
        // Without a manager nobody would answer, and closing would wait in vain.
        if (XGetSelectionOwner(display, manager) == None) return;
        auto deadline = Clock::now() + options.hand_over_wait;
        auto before = stamps;
        ask_time();
        // The conversion request needs a server time, and the one from the last offer may be old.
        // If a time was already asked for, its notice serves here too.
        serve_until([&] { return stamps > before; }, deadline);
        if (stamps == before) return;
        XConvertSelection(display, manager, save_targets, None, window, latest_stamp);
        // Requests for the text, large transfers included, are served during this wait. It shares
        // its deadline with the first wait, so together they stay near hand_over_wait.
        serve_until([&] { return handed_over; }, deadline);
    }

    void close() {
        std::deque<Offer> late;
        {
            std::lock_guard guard(mutex);
            late.swap(offers);
        }
        for (auto& offer : late) awaiting_time.push_back(std::move(offer));
        // Settles the offers that never got the clipboard, so their callers learn of the stop at
        // once and not by time-out.
        for (auto& offer : awaiting_time) offer.taken.set_value(service_error("the clipboard service has stopped"));
        awaiting_time.clear();
        transfers.clear();
        transfer_count = 0;
        current.reset();
        owns = false;
        XDestroyWindow(display, window);
        // The helpers work on the display, so they come before XCloseDisplay frees it.
        x11::sync_and_take_error(display);
        x11::forget_display(display);
        XCloseDisplay(display);
    }

    // The service thread from start to end. `ready` must be settled on each way through the
    // start-up, because open() waits on it without a limit.
    void body(std::string display_name, std::promise<ServiceResult<void>> ready) {
        display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
        if (display == nullptr) {
            ready.set_value(service_error("cannot open the X display"));
            return;
        }
        // A reader's window can vanish at any moment, and Xlib's default handler ends the process
        // on the error a request to it then causes.
        x11::trap_errors(display);
        // Never mapped, so never seen: it owns the selection and carries the property used to ask
        // for the time.
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
        save_targets = XInternAtom(display, "SAVE_TARGETS", False);
        stamp = XInternAtom(display, "VARNEL_TIMESTAMP", False);
        targets = XInternAtom(display, "TARGETS", False);
        multiple = XInternAtom(display, "MULTIPLE", False);
        timestamp = XInternAtom(display, "TIMESTAMP", False);
        incr = XInternAtom(display, "INCR", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        utf8_mime = XInternAtom(display, "text/plain;charset=utf-8", False);
        plain = XInternAtom(display, "text/plain", False);
        text_target = XInternAtom(display, "TEXT", False);
        // A piece and its request header must fit in one request.
        long max_request = XExtendedMaxRequestSize(display);
        // Zero means the server lacks the extension for big requests, so the plain limit holds.
        if (max_request == 0) max_request = XMaxRequestSize(display);
        // The limit counts units of four bytes. At 65535 units it is 262140 bytes, less 64 for the
        // header 262076, just under the 262144 of kPieceBytes.
        piece_bytes = std::min(kPieceBytes, static_cast<std::size_t>(max_request) * 4 - 64);
        ready.set_value({});
        try {
            serve_until([&] { return stop_requested(); }, std::nullopt);
            hand_over();
        } catch (const std::exception& e) {
            log::warn(kLogTarget, "The clipboard service stopped: {}", e.what());
        }
        close();
    }
};

// Returns only once the thread has its connection and window or has failed to open the display, so
// a caller who gets an owner can offer at once.
ServiceResult<std::unique_ptr<X11ClipboardOwner>> X11ClipboardOwner::open(const std::string& display_name,
                                                                          Options options) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // Made before the thread starts, since its loop polls the descriptor.
    impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return service_error("cannot create the wake-up descriptor");
    std::promise<ServiceResult<void>> ready;
    auto opened = ready.get_future();
    Impl* raw = impl.get();
    raw->thread = std::thread(
        [raw, display_name, ready = std::move(ready)]() mutable { raw->body(display_name, std::move(ready)); });
    auto result = opened.get();
    if (!result) {
        // body has returned or is about to; destroying a std::thread that was not joined would end
        // the process.
        raw->thread.join();
        return std::unexpected(result.error());
    }
    return std::unique_ptr<X11ClipboardOwner>(new X11ClipboardOwner(std::move(impl)));
}

X11ClipboardOwner::X11ClipboardOwner(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The flag is set before the wake-up, so the woken loop finds it. The join lasts through the
// hand-over to a clipboard manager, so destruction can block for about hand_over_wait.
X11ClipboardOwner::~X11ClipboardOwner() {
    {
        std::lock_guard guard(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake();
    impl_->thread.join();
}

// Called from other threads: it blocks until the service thread has taken the clipboard or failed
// to, at most kAnswerWait.
ServiceResult<void> X11ClipboardOwner::offer(std::string text) {
    auto held = std::make_shared<Text>();
    held->utf8 = std::move(text);
    std::promise<ServiceResult<void>> taken;
    auto answer = taken.get_future();
    {
        std::lock_guard guard(impl_->mutex);
        // Checked under the lock that guards the queue, so no offer slips in after the destructor
        // has set the flag.
        if (impl_->stopping) return service_error("the clipboard service has stopped");
        impl_->offers.push_back({std::move(held), std::move(taken)});
    }
    impl_->wake();
    if (answer.wait_for(kAnswerWait) != std::future_status::ready) {
        // The time-out does not withdraw the offer: it stays queued, and the service thread may
        // still put the text on the clipboard later.
        return service_error("the clipboard service did not take the clipboard in time");
    }
    return answer.get();
}

// A snapshot: another program may take the clipboard before the caller acts on the answer.
bool X11ClipboardOwner::owns_clipboard() const { return impl_->owns; }

std::size_t X11ClipboardOwner::transfers_in_progress() const { return impl_->transfer_count; }

}  // namespace varnel::platform
