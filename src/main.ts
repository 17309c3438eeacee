// The template's page script. It is shipped as written: no page of the program loads it.
import { invoke } from "@halvorine/api/core";

declare global {
  interface Window {
    closeApp: () => Promise<void>;
    invoke: typeof invoke;
  }
}

// Asks the native side to close the window; nothing waits for the answer.
async function closeApp(): Promise<void> {
  await invoke("close_app");
}

const log = console.log.bind(console);

// Logs as before, and treats any logged text that mentions "close" as a request to close.
console.log = (...items: unknown[]): void => {
  log(...items);
  const mentionsClose = items.some((item) => String(item).toLowerCase().includes("close"));
  if (mentionsClose) {
    void closeApp();
  }
};

window.closeApp = closeApp;
window.invoke = invoke;
