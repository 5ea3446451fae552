#pragma once
// The codes the status thread posts to the main window through the runtime's event sink. The
// window handles them on the UI thread; 101 and 103 only while connected.

enum WorkerEvent : int {
    kWorkerStatusReceived = 100,  // a status round completed
    kWorkerLinkLost = 101,        // ten status requests in a row went unanswered
    kWorkerSessionTaken = 103,    // another computer newly took the board's session
};
