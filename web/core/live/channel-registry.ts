// Filled in by the live module; kept apart so stores can leave channels
// without importing the websocket client.
type Leaver = (prefix?: string) => void
let leaveAll: Leaver = () => {}

export function registerChannelLeaver(fn: Leaver): void {
  leaveAll = fn
}

/** Leave every channel, or only those whose name starts with the prefix. */
export function leaveChannelsByPrefix(prefix?: string): void {
  leaveAll(prefix)
}
