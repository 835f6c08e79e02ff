// Vitest: the modules' English texts load with the first signed-in page in the app;
// tests get them before they start.
import { loadModuleCatalogs } from '@/core/i18n'

await loadModuleCatalogs()
