export interface TryCatchOptions<T> {
  tryCallback: () => T | Promise<T>
  catchCallback?: (error: unknown) => unknown
  finalCallback?: () => unknown
}

/**
 * Runs an action, hands a failure to the catch callback (or logs it) and always
 * runs the final callback last. Never rethrows; a failure resolves to undefined.
 */
export async function runTryCatch<T>(action: (() => T | Promise<T>) | TryCatchOptions<T>): Promise<T | undefined> {
  const opts: TryCatchOptions<T> = typeof action === 'function' ? { tryCallback: action } : action
  try {
    return await opts.tryCallback()
  } catch (err) {
    if (opts.catchCallback) {
      try {
        await opts.catchCallback(err)
      } catch (inner) {
        console.error(inner)
      }
    } else {
      console.error(err)
    }
    return undefined
  } finally {
    try {
      await opts.finalCallback?.()
    } catch (inner) {
      console.error(inner)
    }
  }
}

export function useTryCatch() {
  return { runTryCatch }
}
