// Undo history: up to 50 serialised states and a pointer to the current one.
export const HISTORY_LIMIT = 50
/** Characters kept at most: a 10,000-piece plan serialises to megabytes per state. */
export const HISTORY_MAX_CHARS = 48 * 1024 * 1024

export class History {
  private entries: string[] = []
  private pointer = -1
  private chars = 0

  constructor(private readonly maxChars = HISTORY_MAX_CHARS) {}

  /** Records a state unless it equals the current one; later entries are dropped first. */
  record(state: string): boolean {
    if (this.pointer >= 0 && this.entries[this.pointer] === state) return false
    for (const dropped of this.entries.splice(this.pointer + 1)) this.chars -= dropped.length
    this.entries.push(state)
    this.chars += state.length
    while (this.entries.length > 1 && (this.entries.length > HISTORY_LIMIT || this.chars > this.maxChars))
      this.chars -= this.entries.shift()!.length
    this.pointer = this.entries.length - 1
    return true
  }

  get canUndo(): boolean {
    return this.pointer > 0
  }

  get canRedo(): boolean {
    return this.pointer < this.entries.length - 1
  }

  undo(): string | null {
    if (!this.canUndo) return null
    return this.entries[--this.pointer]
  }

  redo(): string | null {
    if (!this.canRedo) return null
    return this.entries[++this.pointer]
  }

  clear(): void {
    this.entries = []
    this.pointer = -1
    this.chars = 0
  }

  get size(): number {
    return this.entries.length
  }
}
