// The network firmware update against the simulator's receiver: raw image and package, the
// board's refusals, a resume at the board's offset, a cancel, and the restart with the new
// version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "boardsim/SimFirmware.h"
#include "integration/ConnectFixture.h"
#include "board/FirmwareUpdate.h"
#include "core/Translation.h"
#include "platform/Crypto.h"

namespace {

using namespace connecttest;
using namespace std::chrono_literals;

// Writes v low byte first into b[at..at+3], so 9000 (0x2328) becomes 0x28, 0x23, 0x00, 0x00; the
// caller must leave four bytes of room at `at`.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// An image that names the version the simulated board comes back with.
std::vector<uint8_t> Image(size_t size, uint8_t major, uint8_t minor, uint8_t patch) {
    // Each byte is i*7+3 taken mod 256, so neighbouring chunks differ and a chunk placed at the
    // wrong offset changes the bytes compared with the received image.
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 7 + 3);
    // The marker and the version overwrite the first nine bytes, so size must be at least 9; the
    // tests expect the restarted board's major to equal b[6].
    std::memcpy(b.data(), "QSIMFW", 6);
    b[6] = major, b[7] = minor, b[8] = patch;
    return b;
}

// A package as the simulator reads its header: version at 8..10, target board at 12..19 (0 =
// any), the image size twice, the image's MD5 at 28..43.
std::vector<uint8_t> Package(const std::vector<uint8_t>& image, const uint8_t version[3]) {
    // A 200-byte zeroed header: every field not set below stays 0, and the image is appended at
    // offset 200.
    std::vector<uint8_t> b(200, 0);
    std::memcpy(b.data(), "TRQ1", 4);
    PutU32(b, 4, 1);
    std::memcpy(&b[8], version, 3);
    PutU32(b, 20, uint32_t(image.size()));
    PutU32(b, 24, uint32_t(image.size()));
    // The digest covers the image alone, not the header; the refusal test flips byte 28 to break
    // this match.
    const crypto::Md5Digest md5 = crypto::Md5(image.data(), image.size());
    std::memcpy(&b[28], md5.data(), 16);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// With the English texts loaded: the progress texts and the reasons the operator reads.
struct FirmwareSim : ::testing::Test {
    // The English texts load first so the callback text and `shown` come out in English; the
    // client connects and a config exchange must succeed before any test runs, with its result
    // discarded.
    void SetUp() override {
        LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        receiver = std::make_unique<boardsim::SimFirmware>(sim);
        ASSERT_TRUE(rig.client.Open("127.0.0.1", sim.Port()));
        MachineConfig ignored{};
        ASSERT_TRUE(integrationtest::AskConfig(rig.client, ignored));
    }
    void TearDown() override {
        receiver.reset();
        sim.Stop();
        // Restores the table captured before SetUp loaded the English file, so those texts do not
        // carry into later tests.
        TranslationTable = savedTexts;
    }
    // Files go into the rig's directory, and the returned path is what UpdateFirmware opens.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto p = rig.dir.Path() / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    // Each progress report is recorded, and the callback returns false once percent reaches
    // cancelAt; with cancelAt = 30, the first report at 30 or above asks the update to stop.
    bool Update(const std::string& path, std::string& error, wxString* shown = nullptr) {
        return UpdateFirmware(
            rig.client, path,
            [&](int percent, const std::string& text) {
                progress.push_back(percent);
                lastText = text;
                return percent < cancelAt;
            },
            error, shown);
    }
    // Reads the config over a fresh connection; a major of 1 means the board kept its previous
    // firmware, and any other value comes from the new image or package.
    uint8_t BoardMajorAfterRestart() { return ReadBoardConfig("127.0.0.1", sim.Port()).fwMajor; }
    // Output 1 switched, and the board showing it before anything else goes out.
    void SetOut1(bool on) {
        // Waits up to 5 s until the simulator shows the output, so a following refusal comes from
        // the output state and not from a race with the command.
        ASSERT_TRUE(rig.client.SendSetOut1(on));
        ASSERT_TRUE(sim.WaitUntil([&](const boardsim::BoardState& b) { return b.outputs[0] == on; },
                                  5s))
            << "the board never showed output 1 " << (on ? "on" : "off");
    }

    // Initialised before SetUp runs, so it holds the table as it was before the English file was
    // loaded.
    const std::map<wxString, wxString> savedTexts = TranslationTable;
    ConnectRig rig;
    boardsim::BoardSimulator sim;
    std::unique_ptr<boardsim::SimFirmware> receiver;
    std::vector<int> progress;
    std::string lastText;
    // Above any percent the update reports (the tests expect 100 at the end), so by default
    // nothing cancels.
    int cancelAt = 1000;
};

TEST_F(FirmwareSim, RawImageIsVerifiedAndTheBoardRestartsWithTheNewVersion) {
    const auto image = Image(50000, 2, 0, 1);
    std::string error;
    ASSERT_TRUE(Update(Write("fw.bin", image), error)) << error;
    const boardsim::FirmwareTransfer t = receiver->Transfer();
    EXPECT_TRUE(t.verified);
    EXPECT_FALSE(t.package);
    EXPECT_EQ(image, t.image);
    // 52 full chunks carry 49920 bytes, and the last chunk carries the remaining 80.
    EXPECT_EQ(53, t.chunks);  // ceil(50000 / 960)
    EXPECT_EQ(100, progress.back());
    EXPECT_EQ("Image verified. The controller is restarting…", lastText);
    // With no lost chunk the progress never goes back, unlike the resume test.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    EXPECT_EQ(2, BoardMajorAfterRestart());
    const boardsim::BoardState b = sim.State();
    // diag.fw holds the three version bytes written at 6..8 of the image: 2, 0, 1.
    EXPECT_EQ(3, b.diag.resetCause);
    EXPECT_EQ(2, b.diag.fw[0]);
    EXPECT_EQ(1, b.diag.fw[2]);
}

TEST_F(FirmwareSim, PackageGoesWithItsHeaderAndTheImageUnread) {
    const uint8_t version[3] = {3, 1, 0};
    // The image itself says 0.0.0 while the package header says 3.1.0; the major of 3 after
    // restart shows the header's version is the one that counts.
    const auto image = Image(9000, 0, 0, 0);
    std::string error;
    ASSERT_TRUE(Update(Write("fw.TRQ", Package(image, version)), error)) << error;
    const boardsim::FirmwareTransfer t = receiver->Transfer();
    EXPECT_TRUE(t.package);
    EXPECT_TRUE(t.verified);
    EXPECT_EQ(image, t.image);
    EXPECT_EQ(3, BoardMajorAfterRestart());
}

// The cases run in order against one receiver and simulator, so each arrange also undoes what the
// case before it left behind: RequirePackage(false) lifts the first case's rule, and
// SetOut1(false) turns off the output the third case switched on.
TEST_F(FirmwareSim, BoardRefusalsAndFailedVerification) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::vector<uint8_t>()> file;
        const char* name;
        // `error` holds the Spanish log text; `shown` is the English text taken from the loaded
        // file.
        const char* error;  // the log's text
        const char* shown;  // the operator's
    } cases[] = {
        {"raw image where only packages go", [&] { receiver->RequirePackage(true); },
         [] { return Image(5000, 9, 0, 0); }, "a.bin",
         "el controlador ha rechazado la actualizacion: esta placa solo acepta OTA cifrada: "
         "seleccione un paquete .trq",
         "the controller refused the update: this board only takes encrypted updates: choose a "
         ".trq package"},
        {"older package", [&] { receiver->RequirePackage(false); },
         [] {
             const uint8_t old[3] = {1, 0, 0};
             return Package(Image(5000, 0, 0, 0), old);
         },
         "old.trq",
         "el controlador ha rechazado la actualizacion: la version del paquete es anterior a la "
         "instalada",
         "the controller refused the update: the package version is older than the installed "
         "one"},
        {"output on", [&] { SetOut1(true); },
         [] { return Image(5000, 9, 0, 0); }, "b.bin",
         "el controlador ha rechazado la actualizacion: el cabezal esta encendido",
         "the controller refused the update: the spindle is on"},
        {"digest that does not match", [&] { SetOut1(false); },
         [] {
             const uint8_t v[3] = {5, 0, 0};
             auto p = Package(Image(5000, 0, 0, 0), v);
             // Flips the first digest byte in the header, so the whole image is sent but fails the
             // check against the header's digest.
             p[28] ^= 0xFF;
             return p;
         },
         "bad.trq", "la imagen no ha pasado la verificacion: el controlador sigue con la anterior",
         "the image did not pass the check: the controller keeps the previous one"},
    };
    for (Case& c : cases) {
        c.arrange();
        std::string error;
        wxString shown;
        EXPECT_FALSE(Update(Write(c.name, c.file()), error, &shown)) << c.what;
        EXPECT_EQ(c.error, error) << c.what;
        EXPECT_EQ(wxString::FromUTF8(c.shown), shown) << c.what;
        EXPECT_FALSE(receiver->Transfer().verified) << c.what;
    }
    // No case got past verification, so the board still reports major 1.
    EXPECT_EQ(1, BoardMajorAfterRestart());  // the board never restarted
}

TEST_F(FirmwareSim, LostChunkResumesAtTheBoardsOffset) {
    const auto image = Image(20000, 2, 2, 2);
    // Drops the chunk at offset 4800, the sixth of the 21 chunks in 20000 bytes; the board's
    // reported offset decides where the resend starts, so the progress drops back once.
    receiver->LoseChunkAt(960 * 5);
    std::string error;
    ASSERT_TRUE(Update(Write("fw.bin", image), error)) << error;
    const boardsim::FirmwareTransfer t = receiver->Transfer();
    EXPECT_EQ(1, t.resumes);
    EXPECT_EQ(image, t.image);
    // The progress went back to the board's offset once.
    EXPECT_FALSE(std::is_sorted(progress.begin(), progress.end()));
}

// Regression: the update reserved 1000 packet numbers whatever the image, so a large one ran
// into the numbers the link went on using.
TEST_F(FirmwareSim, NumbersNeverMeetTheLinksOwn) {
    const auto image = Image(kFirmwareImageMax, 2, 0, 0);  // 3482 chunks
    receiver->LoseChunkAt(0);
    receiver->LoseChunkAt(960 * 1000);
    // Each resume resends from the board's offset, so the update sends more than 3482 packets, and
    // all of them must get their own numbers.
    receiver->LoseChunkAt(960 * 3000);  // three resumes: more packets than the first block
    std::vector<uint32_t> linkNumbers;
    std::string error;
    const bool ok = UpdateFirmware(
        rig.client, Write("big.bin", image),
        [&](int, const std::string&) {
            // Samples the link's next packet number at each progress report, while the update is
            // running.
            linkNumbers.push_back(rig.client.NextPacketNumber());  // the status thread's
            return true;
        },
        error);
    ASSERT_TRUE(ok) << error;
    std::vector<uint32_t> used = receiver->Transfer().sequences;
    EXPECT_EQ(3u, size_t(receiver->Transfer().resumes));
    std::sort(used.begin(), used.end());
    // No packet number is used twice within the update, resends included.
    EXPECT_EQ(used.end(), std::adjacent_find(used.begin(), used.end()));
    std::sort(linkNumbers.begin(), linkNumbers.end());
    std::vector<uint32_t> shared;
    std::set_intersection(used.begin(), used.end(), linkNumbers.begin(), linkNumbers.end(),
                          std::back_inserter(shared));
    // The streamed message is built only when the check fails, and then shared has at least one
    // element, so shared[0] exists.
    EXPECT_TRUE(shared.empty()) << shared.size() << " numbers shared, first " << shared[0];
}

TEST_F(FirmwareSim, CancelTellsTheBoardAndKeepsItsFirmware) {
    // The first report at 30% or more returns false, which stops the transfer partway through the
    // 40000-byte image.
    cancelAt = 30;
    std::string error;
    EXPECT_FALSE(Update(Write("fw.bin", Image(40000, 7, 0, 0)), error));
    EXPECT_EQ("actualizacion cancelada", error);
    EXPECT_TRUE(receiver->Transfer().cancelled);
    EXPECT_FALSE(receiver->Transfer().verified);
    EXPECT_EQ(1, BoardMajorAfterRestart());
}

TEST_F(FirmwareSim, ButtonChecksTheMachineAndTellsTheKindOfFile) {
    // Three presses in turn: without a connection, with a connection but a busy machine, then with
    // a file and both prompts answered; boxKeys is cleared between presses so each one checks only
    // its own message.
    rig.sequence->OnBtnUpdateFirmware();
    EXPECT_EQ(std::vector<std::string>{"message.no_connection_generic"}, rig.view.boxKeys);

    rig.host.connected = true;
    rig.host.firmwareBusy = true;
    rig.view.boxKeys.clear();
    rig.sequence->OnBtnUpdateFirmware();
    EXPECT_EQ(std::vector<std::string>{"message.ota_machine_busy"}, rig.view.boxKeys);

    rig.host.firmwareBusy = false;
    rig.view.firmwareFile = Write("fw.bin", Image(8000, 4, 0, 0));
    rig.view.answers = {wxYES, wxOK};
    rig.sequence->OnBtnUpdateFirmware();
    ASSERT_EQ(2u, rig.view.direct.size());
    EXPECT_NE(wxNOT_FOUND, rig.view.direct[0].Find("Raw firmware image:")) << rig.view.direct[0];
    EXPECT_TRUE(rig.view.direct[1].StartsWith("The firmware was accepted and verified."));
    EXPECT_EQ(100, rig.view.progress.back());
    // The last three recorded events must come in this order: the progress closes only after the
    // restart is reported.
    const std::vector<std::string> tail(rig.view.events.end() - 3, rig.view.events.end());
    EXPECT_EQ((std::vector<std::string>{"progress begin", "rebooting", "progress end"}), tail);
    EXPECT_NE(std::string::npos, rig.DiagText().find("imagen aceptada y verificada"));
    EXPECT_EQ(4, BoardMajorAfterRestart());
}

TEST_F(FirmwareSim, ButtonDeclinedSendsNothing) {
    rig.host.connected = true;
    const uint8_t version[3] = {6, 0, 0};
    rig.view.firmwareFile = Write("fw.trq", Package(Image(5000, 0, 0, 0), version));
    // Declining after the package is described must stop everything before the first chunk, so the
    // receiver records no packet numbers.
    rig.view.answers = {wxNO};
    rig.sequence->OnBtnUpdateFirmware();
    ASSERT_EQ(1u, rig.view.direct.size());
    EXPECT_NE(wxNOT_FOUND, rig.view.direct[0].Find("Firmware package:")) << rig.view.direct[0];
    EXPECT_TRUE(receiver->Transfer().sequences.empty());
}

}  // namespace
