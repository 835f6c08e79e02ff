import { onBeforeUnmount, ref } from 'vue';

/** True on a phone-sized window; follows resizing. */
export function usePhoneLayout(query = '(max-width: 767.98px)') {
  const mq = typeof window !== 'undefined' && window.matchMedia ? window.matchMedia(query) : null;
  const isPhone = ref(mq?.matches ?? false);
  const onChange = (e: MediaQueryListEvent) => {
    isPhone.value = e.matches;
  };
  mq?.addEventListener('change', onChange);
  onBeforeUnmount(() => mq?.removeEventListener('change', onChange));
  return isPhone;
}
