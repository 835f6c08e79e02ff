// Undo history: up to 50 serialised states and a pointer to the current one.
export const HISTORY_LIMIT = 50

export class History {
  private entries: string[] = []
  private pointer = -1

  /** Records a state unless it equals the current one; later entries are dropped first. */
  record(state: string): boolean {
    if (this.pointer >= 0 && this.entries[this.pointer] === state) return false
    this.entries.splice(this.pointer + 1)
    this.entries.push(state)
    if (this.entries.length > HISTORY_LIMIT) this.entries.shift()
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
  }

  get size(): number {
    return this.entries.length
  }
}
