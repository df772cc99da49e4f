import { useEngineConnection } from "./EngineProvider"

export const useEngineStatus = () => useEngineConnection().status
