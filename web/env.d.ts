/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** API base URL; relative values resolve against the page origin. */
  readonly VITE_API_URL?: string
  /** API base URL used when the page runs on the desktop host's scheme and VITE_API_URL is relative. */
  readonly VITE_DESKTOP_API_URL?: string
  readonly VITE_APP_ENV?: string
  readonly VITE_PUSHER_APP_KEY?: string
  readonly VITE_PUSHER_HOST?: string
  readonly VITE_PUSHER_PORT?: string
  readonly VITE_PUSHER_TLS?: string
  readonly VITE_PUSHER_CLUSTER?: string
  readonly VITE_UPDATE_ENDPOINT?: string
  readonly VITE_UPLOAD_PREFIX?: string
  readonly VITE_FONT_URL?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
