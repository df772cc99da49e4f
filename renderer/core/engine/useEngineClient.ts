import { useEngineConnection } from "./EngineProvider"

/// The engine client of the nearest provider; null while there is none to use. Make no request while null.
export const useEngineClient = () => useEngineConnection().client
